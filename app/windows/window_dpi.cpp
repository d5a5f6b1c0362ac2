/*
 * Converts the window description's 96-dpi pixel values to a monitor's density: lengths by
 * proportion, the outer size by rebuilding the frame at that density, and the system's message
 * font and the program's icon sized for it.
 */
#include "app/windows/window_dpi.h"

#include "app/windows/resources.h"

int scaled(int length, UINT dpi) {
  // MulDiv multiplies in 64 bits before dividing and rounds, so 100 at 120 dpi gives 125.
  return MulDiv(length, static_cast<int>(dpi), static_cast<int>(DESCRIPTION_DPI));
}

SIZE outer_size(DWORD style, UINT dpi) {
  RECT frame96{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame96, style, FALSE, 0, DESCRIPTION_DPI);
  // Only the client area is scaled, because the frame is measured again at `dpi` below rather than
  // scaled from its 96-dpi size.
  const int client_width = MAIN_WINDOW.outer_width - (frame96.right - frame96.left);
  const int client_height = MAIN_WINDOW.outer_height - (frame96.bottom - frame96.top);
  RECT outer{0, 0, scaled(client_width, dpi), scaled(client_height, dpi)};
  AdjustWindowRectExForDpi(&outer, style, FALSE, 0, dpi);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

HFONT create_message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return nullptr;
  }
  // The caller owns the new font and frees it with DeleteObject.
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

HICON program_icon(UINT dpi, bool small) {
  const int width = GetSystemMetricsForDpi(small ? SM_CXSMICON : SM_CXICON, dpi);
  const int height = GetSystemMetricsForDpi(small ? SM_CYSMICON : SM_CYICON, dpi);
  // Shared: the system keeps one copy of each size and frees it with the program.
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                       MAKEINTRESOURCEW(TTS_PROGRAM_ICON), IMAGE_ICON, width,
                                       height, LR_SHARED));
}
