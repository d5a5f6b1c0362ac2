// What write_selection selects, the same on every platform's drop-down list: a position beyond
// the last item selects the last item; below 0, or on an empty list, nothing (-1).
//
//   for (const SelectionCase& c : SELECTION_CASES) { fill(list, c.items); ... }
#pragma once

struct SelectionCase {
  int items;     // the list holds items "0" .. items - 1, the third selected first
  int position;  // given to write_selection
  int selected;  // what read_selection says afterwards
};

inline constexpr SelectionCase SELECTION_CASES[] = {
    {47, 1, 1},   {47, 0, 0},   {47, 46, 46}, {47, 47, 46}, {47, 100, 46},
    {47, -1, -1}, {47, -5, -1}, {0, 1, -1},   {0, 0, -1},   {0, -5, -1},
};
