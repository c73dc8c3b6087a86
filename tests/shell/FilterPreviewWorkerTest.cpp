// The filter dialogs' preview on a worker thread in a real main window: its
// bytes are those of the interface thread's preview for every dialog of the
// Filter menu under an elliptic and an inverted selection, and Undo,
// closing or switching the document while a job runs leave the layers
// consistent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "FakeDocumentWindow.h"
#include "ProgramFolder.h"
#include "dialogs/base/FiltreN.h"
#include "dialogs/base/PreviewRunner.h"
#include "dialogs/filters/FiltreArt.h"
#include "dialogs/filters/FiltreReg.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "platform/core/Texts.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Random.h"
#include "shell/MainForm.h"

namespace {

using test_bitmaps::SamePixels;

TBitmap Copy(const TBitmap& B) {
  TBitmap c;
  AssignBitmap24(B, c);
  return c;
}

template <class F>
bool RunUntil(F Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::unique_ptr<TFilterNForm>> EveryFilterDialog() {
  std::vector<std::unique_ptr<TFilterNForm>> forms;
  forms.emplace_back(new TMinForm);
  forms.emplace_back(new TMaxForm);
  forms.emplace_back(new TSharpMoreForm);
  forms.emplace_back(new TUnsharpMaskForm);
  forms.emplace_back(new TDeNoiseForm);
  forms.emplace_back(new TBoxBlurForm);
  forms.emplace_back(new TGaussBlurForm);
  forms.emplace_back(new TEstampForm);
  forms.emplace_back(new TRadialBlurForm);
  forms.emplace_back(new TCircularBlurForm);
  forms.emplace_back(new TDirectionBlurForm);
  forms.emplace_back(new TAeroForm);
  forms.emplace_back(new TCrystalForm);
  forms.emplace_back(new TAquaForm);
  forms.emplace_back(new TOilForm);
  forms.emplace_back(new TKnifForm);
  forms.emplace_back(new TSmudgeForm);
  forms.emplace_back(new TIndiaInkForm);
  forms.emplace_back(new TPointForm);
  forms.emplace_back(new TCharcoalForm);
  forms.emplace_back(new TBlackPencilForm);
  forms.emplace_back(new TPastelsForm);
  forms.emplace_back(new TComicsForm);
  forms.emplace_back(new TColorPencilForm);
  return forms;
}

class FilterPreviewWorkerTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TDocumentWindow doc{40, 30};
  void SetUp() override { form.SetActiveDocument(doc.Refs()); }
  void TearDown() override {
    TPreviewRunner::JobStartHookForTesting = nullptr;
    form.SetActiveDocument({});
  }
  void Ellipse(bool Inverted) {
    doc.Selection->SetShape(ssEllipse);
    doc.Selection->SetSelRect(TRect{5, 4, 33, 26});
    doc.Selection->SetInverted(Inverted);
    doc.Selection->Show();
  }
};

TEST_F(FilterPreviewWorkerTest, TheWorkersBytesAreTheInterfaceThreadsForEveryDialog) {
  const TBitmap original = Copy(doc.Layer());
  auto forms = EveryFilterDialog();
  int clockSeeded = 0;
  for (const bool inverted : {false, true}) {
    Ellipse(inverted);
    for (auto& f : forms) {
      SCOPED_TRACE(f->objectName().toStdString() + (inverted ? " inverted" : ""));
      ASSERT_TRUE(form.PushUndo(7, "Aperçu"));
      doc.Selection->Show();  // the item kind may hide it
      f->show();
      SetRandSeed(77);
      f->BApercu->click();
      ASSERT_TRUE(f->PreviewPending()) << "the worker takes the preview";
      ASSERT_TRUE(RunUntil([&] { return !f->PreviewPending(); }));
      ASSERT_TRUE(f->PreviewShown);
      EXPECT_FALSE(f->ParamsChanged);
      EXPECT_EQ(RandSeed(), 77u);
      const TBitmap worker = Copy(doc.Layer());
      f->ParamsChanged = true;
      SetRandSeed(77);
      ASSERT_TRUE(f->PreviewNow());
      const TBitmap first = Copy(doc.Layer());
      f->ParamsChanged = true;
      SetRandSeed(77);
      ASSERT_TRUE(f->PreviewNow());
      // Routines that seed from the clock differ from run to run on any
      // thread; the others give the worker's bytes exactly.
      if (SamePixels(doc.Layer(), first))
        EXPECT_TRUE(SamePixels(doc.Layer(), worker));
      else
        ++clockSeeded;
      // Wherever the restore mask puts the saved pixel back, the worker's
      // bytes are the layer's before, whatever the routine drew.
      TRect region;
      const std::unique_ptr<TBitmap> mask = ConfineMask(1, &region);
      ASSERT_NE(mask, nullptr);
      int restored = 0;
      for (int yy = 0; yy < 30; ++yy)
        for (int xx = 0; xx < 120; ++xx)
          if (mask->ScanLine(yy)[xx] == 0) {
            ++restored;
            ASSERT_EQ(worker.ScanLine(yy)[xx], original.ScanLine(yy)[xx]) << xx / 3 << "," << yy;
          }
      EXPECT_GT(restored, 600);
      f->close();
      EXPECT_TRUE(SamePixels(doc.Layer(), original)) << "Annuler puts the layer back";
      EXPECT_EQ(doc.List.Count(), 0);
    }
  }
  // The thirteen artistic routines seed their strokes from the clock; the
  // eleven blur, sharpen and relief ones must match to the byte.
  EXPECT_EQ(clockSeeded, 2 * 13);
}

// A job held at its start until the test lets it go; it stops when aborted.
struct THeldJobs {
  std::atomic<bool> Open{false};
  std::atomic<int> Started{0};
  THeldJobs() {
    TPreviewRunner::JobStartHookForTesting = [this] {
      ++Started;
      while (!Open) {
        if (!FilterProgressStep(1, 0)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
  }
};

TEST_F(FilterPreviewWorkerTest, UndoClosingOrSwitchingDuringAJobLeavesTheLayersConsistent) {
  const TBitmap original = Copy(doc.Layer());
  TGaussBlurForm gauss;
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    THeldJobs held;
    auto other = std::make_unique<TDocumentWindow>(40, 30, 5);
    const TBitmap otherOriginal = Copy(other->Layer());
    form.SetActiveDocument(doc.Refs());
    ASSERT_TRUE(form.PushUndo(7, "Flou gaussien"));
    gauss.show();
    gauss.BApercu->click();
    ASSERT_TRUE(RunUntil([&] { return held.Started == 1; }));
    if (way == 0) {
      form.Undo();
    } else if (way == 1) {
      form.SetActiveDocument(other->Refs());
    } else {
      form.SetActiveDocument({});
      other.reset();
    }
    EXPECT_FALSE(gauss.PreviewPending()) << "the job was stopped and joined first";
    held.Open = true;
    QCoreApplication::processEvents();
    EXPECT_FALSE(gauss.PreviewShown);
    EXPECT_TRUE(SamePixels(doc.Layer(), original));
    if (other) {
      EXPECT_TRUE(SamePixels(other->Layer(), otherOriginal));
    }
    gauss.close();
    form.SetActiveDocument(doc.Refs());
    EXPECT_TRUE(SamePixels(doc.Layer(), original));
    doc.List.Clear();
  }
}

// A job that fails on the worker (no memory for its planes) ends with the
// program's message for it, and the window goes on.
TEST_F(FilterPreviewWorkerTest, AFailureOnTheWorkerReachesTheUserAsItsMessage) {
  const TBitmap original = Copy(doc.Layer());
  TGaussBlurForm gauss;
  struct TCase {
    std::function<void()> Fail;
    std::string Message;
  };
  const TCase cases[] = {
      {[] { throw std::bad_alloc(); }, GetMsgOutOfMemory},
      {[] { throw 42; }, GetMsgUnexpectedError},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    program.ui.Messages.clear();
    TPreviewRunner::JobStartHookForTesting = c.Fail;
    ASSERT_TRUE(form.PushUndo(7, "Flou gaussien"));
    gauss.show();
    gauss.BApercu->click();
    ASSERT_TRUE(RunUntil([&] { return !gauss.PreviewPending(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(program.ui.Messages.size(), 1u);
    EXPECT_EQ(program.ui.Messages[0].Msg, c.Message);
    gauss.close();
    doc.List.Clear();
  }
  TPreviewRunner::JobStartHookForTesting = nullptr;
  // The failed jobs never reached the layer.
  EXPECT_TRUE(SamePixels(doc.Layer(), original));
}

}  // namespace
