// The undo list: capacity and overflow, the redo tail, the current item
// and its neighbours staying in range whatever is deleted, undo and redo
// order, sub-item lists without a limit, parameters and sequence numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/undo/Undo.h"

namespace {

// Records what happens to it in a shared log.
class TLogItem : public TUndoItem {
 public:
  // The item holds a reference to the log, so the log must outlive it. The tests keep their lists
  // local and the log in the fixture, which is destroyed later.
  TLogItem(std::string Name, std::vector<std::string>& Log, int64_t Bytes = 0)
      : name_(std::move(Name)), log_(Log), bytes_(Bytes) {
    // Name has been moved from by now, so the caption must come from name_.
    Caption = name_;
  }
  ~TLogItem() override { log_.push_back("free " + name_); }
  // The entry is written before the base class runs, so an item shows up in the log ahead of its
  // own sub-items.
  void Undo() override {
    log_.push_back("undo " + name_);
    TUndoItem::Undo();
  }
  void Redo() override {
    log_.push_back("redo " + name_);
    TUndoItem::Redo();
  }
  int64_t MemorySize() const override { return TUndoItem::MemorySize() + bytes_; }
  bool CaptureFailed() const override { return Failed || TUndoItem::CaptureFailed(); }
  // Public, so that a test can flip it through a raw pointer once a list already owns the item.
  bool Failed = false;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  int64_t bytes_;
};

class UndoListTest : public ::testing::Test {
 protected:
  std::vector<std::string> log;
  // The list owns the item. The returned pointer is good only until the list drops, deletes or
  // clears it.
  TUndoItem* Push(TUndoList& List, const std::string& Name, int64_t Bytes = 0) {
    return List.Add(std::make_unique<TLogItem>(Name, log, Bytes));
  }
  // Current, RedoItem and PreviousItem agree with ItemIndex and never read
  // outside the list.
  static void ExpectConsistent(const TUndoList& List) {
    // The index runs from -1, with nothing done, to Count() - 1. A failed ASSERT leaves this
    // helper only, and the calling test goes on.
    ASSERT_GE(List.ItemIndex(), -1);
    ASSERT_LT(List.ItemIndex(), List.Count());
    // These comparisons rely on GetItem giving null outside the list. With the index at -1,
    // Current() must be null and RedoItem() must be item 0.
    EXPECT_EQ(List.Current(), List.GetItem(List.ItemIndex()));
    EXPECT_EQ(List.RedoItem(), List.GetItem(List.ItemIndex() + 1));
    EXPECT_EQ(List.PreviousItem(), List.GetItem(List.ItemIndex() - 1));
  }
};

}  // namespace

TEST_F(UndoListTest, AnEmptyListHasNoCurrentItemAndIgnoresUndoAndRedo) {
  TUndoList list(4);
  EXPECT_EQ(list.Current(), nullptr);
  EXPECT_EQ(list.RedoItem(), nullptr);
  EXPECT_EQ(list.PreviousItem(), nullptr);
  EXPECT_EQ(list.ItemIndex(), -1);
  list.Undo();
  list.Redo();
  list.UndoAll();
  list.RedoAll();
  // Deleting from an empty list has to be harmless, by index as well as from the end.
  list.Delete(0);
  list.DeleteLast();
  EXPECT_EQ(list.GetItem(0), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.MemorySize(), 0);
  EXPECT_EQ(list.GetCaptions(), "");
  EXPECT_TRUE(log.empty());
}

TEST_F(UndoListTest, AFullListDropsTheOldestAndReportsOverflow) {
  TUndoList list(4);
  for (const char* name : {"a", "b", "c", "d"}) Push(list, name);
  EXPECT_FALSE(list.Overflow());
  Push(list, "e");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(list.Overflow());
  // Dropping "a" moves the rest down by one, so the index stays at 3 although a fifth item was
  // pushed.
  EXPECT_EQ(list.ItemIndex(), 3);
  EXPECT_EQ(list.Current()->Caption, "e");
  EXPECT_EQ(list.GetCaptions(), "b\nc\nd\ne\n");
  EXPECT_EQ(log, (std::vector<std::string>{"free a"}));
  // Only the flag is reset and the list is still full, so pushing "f" drops "b" and raises it
  // again.
  list.ResetOverflow();
  EXPECT_FALSE(list.Overflow());
  Push(list, "f");
  EXPECT_TRUE(list.Overflow());
  list.Clear();
  EXPECT_FALSE(list.Overflow());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(UndoListTest, PushingAfterUndosFreesTheUndoneItemsFirst) {
  TUndoList list(10);
  for (const char* name : {"a", "b", "c", "d"}) Push(list, name);
  // Two undos take the index from 3 to 1, which leaves "c" and "d" as the redo tail.
  list.Undo();
  list.Undo();
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(list.Current()->Caption, "b");
  EXPECT_EQ(list.RedoItem()->Caption, "c");
  EXPECT_EQ(list.PreviousItem()->Caption, "a");
  log.clear();
  Push(list, "e");
  // The tail is freed from its end, "d" before "c", and the new item then lands at index 2.
  EXPECT_EQ(log, (std::vector<std::string>{"free d", "free c"}));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetCaptions(), "a\nb\ne\n");
  EXPECT_FALSE(list.Overflow());
}

TEST_F(UndoListTest, UndoAndRedoWalkTheItemsInOrder) {
  TUndoList list(10);
  for (const char* name : {"a", "b", "c"}) Push(list, name);
  EXPECT_EQ(list.PreviousItem()->Caption, "b");
  list.Undo();
  list.Undo();
  list.Undo();
  list.Undo();  // nothing left
  EXPECT_EQ(list.ItemIndex(), -1);
  list.Redo();
  EXPECT_EQ(list.ItemIndex(), 0);
  EXPECT_EQ(list.PreviousItem(), nullptr);  // the current item is the first
  list.Redo();
  list.Redo();
  list.Redo();  // nothing left
  // Exactly six entries: the fourth undo and the fourth redo found nothing to do and logged
  // nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo b", "undo a", "redo a", "redo b", "redo c"}));
  EXPECT_EQ(list.ItemIndex(), 2);

  // From the middle, the all-steps undo and redo reach only what is left to
  // do: nothing is undone or redone twice.
  list.Undo();
  log.clear();
  list.UndoAll();
  EXPECT_EQ(log, (std::vector<std::string>{"undo b", "undo a"}));
  // This redoes "a", so RedoAll has only "b" and "c" left.
  list.Redo();
  log.clear();
  list.RedoAll();
  EXPECT_EQ(log, (std::vector<std::string>{"redo b", "redo c"}));
}

TEST_F(UndoListTest, DeletingKeepsTheCurrentItemAndItsNeighboursInRange) {
  TUndoList list(10);
  for (const char* name : {"a", "b", "c", "d", "e"}) Push(list, name);
  list.Undo();  // current d
  // Removing "b" shifts "d" from index 3 to 2, and the index has to follow or "e" would become
  // current.
  list.Delete(1);  // below the current item: it stays current
  ExpectConsistent(list);
  EXPECT_EQ(list.Current()->Caption, "d");
  EXPECT_EQ(list.GetCaptions(), "a\nc\nd\ne\n");
  list.Delete(3);  // the redo item
  ExpectConsistent(list);
  EXPECT_EQ(list.Current()->Caption, "d");
  EXPECT_EQ(list.RedoItem(), nullptr);
  list.Delete(2);  // the current item: its predecessor becomes current
  ExpectConsistent(list);
  EXPECT_EQ(list.Current()->Caption, "c");
  // Indexes past the end or below zero are ignored, so the count stays at 2.
  list.Delete(7);
  list.Delete(-1);
  EXPECT_EQ(list.Count(), 2);
  // Emptying from the end deletes the current item each time, so the index steps 1, 0, -1 without
  // leaving the range.
  while (list.Count() > 0) {
    list.Delete(list.Count() - 1);
    ExpectConsistent(list);
  }
  EXPECT_EQ(list.ItemIndex(), -1);

  // DeleteLast withdraws a cancelled operation's item.
  Push(list, "x");
  Push(list, "y");
  list.DeleteLast();
  ExpectConsistent(list);
  EXPECT_EQ(list.Current()->Caption, "x");
}

TEST_F(UndoListTest, MemorySizeAndCaptureFailuresAddUpThroughSubItems) {
  TUndoList list(10);
  Push(list, "a", 100);
  TUndoItem* b = Push(list, "b", 20);
  b->SubItems().Add(std::make_unique<TLogItem>("b1", log, 3));
  auto failing = std::make_unique<TLogItem>("b2", log, 4);
  // Taken before the move, because failing is empty once the list owns the item.
  TLogItem* b2 = failing.get();
  b->SubItems().Add(std::move(failing));
  // 100 for "a", 20 for "b", 3 and 4 for its sub-items. The base class adds nothing for the items
  // themselves.
  EXPECT_EQ(list.MemorySize(), 127);
  EXPECT_EQ(b->MemorySize(), 27);
  EXPECT_FALSE(list.CaptureFailed());
  b2->Failed = true;
  EXPECT_TRUE(b->CaptureFailed());
  EXPECT_TRUE(list.CaptureFailed());
}

TEST_F(UndoListTest, SubItemListsHaveNoCapacity) {
  // Whole-document items hold one sub-item per layer, however many.
  TUndoList list(2);
  TUndoItem* all = Push(list, "all");
  EXPECT_LE(all->SubItems().MaxCount(), 0);
  for (int i = 0; i < 150; ++i) all->SubItems().Add(std::make_unique<TLogItem>(std::to_string(i), log));
  EXPECT_EQ(all->SubItems().Count(), 150);
  EXPECT_FALSE(all->SubItems().Overflow());
  EXPECT_TRUE(log.empty());
  list.Undo();
  // One entry for the parent and 150 for its sub-items. It is an ASSERT because the log is indexed
  // right after it.
  ASSERT_EQ(log.size(), 151u);
  EXPECT_EQ(log[0], "undo all");
  EXPECT_EQ(log[1], "undo 149");  // the last sub-item first
  EXPECT_EQ(log.back(), "undo 0");
  log.clear();
  list.Redo();
  EXPECT_EQ(log[1], "redo 0");
  EXPECT_EQ(log.back(), "redo 149");
}

TEST_F(UndoListTest, ParametersOneToTenStartAtZero) {
  TLogItem item("p", log);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(item.GetParam(i), 0);
  // upCloneSourceMoved is parameter 9, as the read below shows.
  item.SetParam(upCloneSourceMoved, 1);
  item.SetParam(10, -7);
  // 0 and 11 lie just outside the range: writing there is ignored and reading gives 0.
  item.SetParam(0, 5);
  item.SetParam(11, 5);
  EXPECT_EQ(item.GetParam(9), 1);
  EXPECT_EQ(item.GetParam(10), -7);
  EXPECT_EQ(item.GetParam(0), 0);
  EXPECT_EQ(item.GetParam(11), 0);
}

TEST_F(UndoListTest, SequenceNumbersStartAtOneAndNeverRepeat) {
  int32_t last = 0;
  for (int i = 0; i < 200; ++i) {
    // Each item is destroyed at the end of its pass, so a number taken from live items or from an
    // address could repeat.
    TLogItem item("s", log);
    EXPECT_GT(item.SeqNo(), last);  // the freed items' numbers are not reused
    EXPECT_GE(item.SeqNo(), 1);
    last = item.SeqNo();
  }
}
