// Program entry. The main window is not built yet: say so plainly instead of
// showing an empty window.
#include <cstdio>

int main(int, char**) {
  std::fprintf(stderr,
               "Brindlewick: the program window is not there yet.\n"
               "What exists today is the image core and its tests (make test).\n");
  return 1;
}
