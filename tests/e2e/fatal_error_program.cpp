// A program that ends at once through the fatal-error path, as a list index below 1 ends the
// program, so that a test can look at the box on a display.
#include "runtime/fatal_error.h"

int main() { fatal_error(4, "数组成员引用下标必须大于等于1"); }
