/*
 * Attaches screen-reader properties to controls through one IAccPropServices object: a name, or a
 * polite LiveSetting. It records each control that took a property, so that clear can remove both
 * properties from those controls. announce_change raises the live-region event that makes a reader
 * fetch a control's new text.
 */
#include "app/windows/screen_reader_annotations.h"

#include <iterator>

namespace {

// UI Automation's LiveSetting property and its value Polite: read out when the reader is idle.
constexpr GUID LIVE_SETTING_PROPERTY = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG POLITE = 1;

}  // namespace

// If CoCreateInstance fails, services_ stays null, and name and read_out_changes then return at
// once.
ScreenReaderAnnotations::ScreenReaderAnnotations() {
  CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                   reinterpret_cast<void**>(&services_));
}

ScreenReaderAnnotations::~ScreenReaderAnnotations() {
  if (services_ != nullptr) services_->Release();
}

void ScreenReaderAnnotations::name(HWND control, std::string_view name) {
  if (services_ == nullptr) return;
  const std::wstring wide = wide_from_text(name);
  if (SUCCEEDED(services_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                          PROPID_ACC_NAME, wide.c_str()))) {
    // A control is recorded only when the property was set. annotated_ therefore stays empty
    // without services_, and clear's loop never reaches the null pointer.
    annotated_.push_back(control);
  }
}

void ScreenReaderAnnotations::read_out_changes(HWND control) {
  if (services_ == nullptr) return;
  VARIANT polite;
  VariantInit(&polite);
  polite.vt = VT_I4;
  polite.lVal = POLITE;
  if (SUCCEEDED(services_->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                       LIVE_SETTING_PROPERTY, polite))) {
    annotated_.push_back(control);
  }
}

void ScreenReaderAnnotations::clear() {
  const MSAAPROPID properties[] = {PROPID_ACC_NAME, LIVE_SETTING_PROPERTY};
  // Both properties are cleared on each recorded control, whichever of the two it was given.
  for (const HWND control : annotated_) {
    services_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties,
                              static_cast<int>(std::size(properties)));
  }
  annotated_.clear();
}

void announce_change(HWND control) {
  NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
}
