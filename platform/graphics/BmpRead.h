// What the last BMP read on this thread left out: RLE data that ends before
// the picture does keeps the rows it held, and the reader's caller tells
// the user.
#pragma once

// True when the last TBitmap::LoadFromStream on this thread ran out of RLE
// data before the picture was whole.
bool LastBmpReadIncomplete();
