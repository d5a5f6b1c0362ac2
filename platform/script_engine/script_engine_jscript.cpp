// The script engine on Windows: the system's JScript 5.8 through IActiveScript.
#include "platform/script_engine/script_engine.h"

#include <activscp.h>
#include <objsafe.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/script_engine/call_watchdog_win32.h"
#include "platform/script_engine/script_thread_win32.h"

namespace platform {
namespace {

using Microsoft::WRL::ComPtr;

// What the engine sees of the program: nothing. No named items, no services (so no security
// manager, which with the safety options below makes the engine refuse to create or bind
// objects), and error reports are ignored: the failed call is the whole report. It lives inside
// the engine's owner, which closes the engine (dropping its reference) before the site goes.
class EmptySite final : public IActiveScriptSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IActiveScriptSite)) {
      *out = static_cast<IActiveScriptSite*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR, DWORD, IUnknown**, ITypeInfo**) override {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }
};

// A VARIANT that clears itself.
struct OwnedVariant {
  VARIANT value;
  OwnedVariant() { VariantInit(&value); }
  ~OwnedVariant() { VariantClear(&value); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
};

// The engine reports a failure's details in strings the caller must free.
struct OwnedExceptionInfo {
  EXCEPINFO info{};
  ~OwnedExceptionInfo() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
};

std::u16string from_bstr(BSTR text) {
  return {reinterpret_cast<const char16_t*>(text), SysStringLen(text)};
}

std::optional<Value> number_value(double number) {
  const bool fits = number >= std::numeric_limits<std::int32_t>::min() &&
                    number <= std::numeric_limits<std::int32_t>::max() &&
                    number == static_cast<std::int32_t>(number);
  return fits ? Value::make_int(static_cast<std::int32_t>(number)) : Value::make_real(number);
}

constexpr DWORD UNTRUSTED = INTERFACESAFE_FOR_UNTRUSTED_DATA | INTERFACE_USES_SECURITY_MANAGER;

}  // namespace

// Made, used and destroyed on the script thread (script_thread_win32.h), where its COM objects
// live.
struct ScriptEngine::Heap {
  EmptySite site;
  ComPtr<IActiveScript> script;
  ComPtr<IActiveScriptParse> parser;
  // The engine's own String function, taken before any script runs: converting an object with it
  // is the language's own ToString, whatever a script later assigns to the global name.
  ComPtr<IDispatch> to_string;
  std::unique_ptr<CallWatchdog> watchdog;
  std::chrono::milliseconds time_limit = DEFAULT_TIME_LIMIT;
  bool usable = false;

  // The engine refuses to create or bind objects already (see `create`); without the two names
  // a script cannot even try. Both are ordinary writable globals in JScript.
  Heap() {
    if (!create() || !run(u"ActiveXObject = undefined; GetObject = undefined;", nullptr)) return;
    to_string = global_function(L"String");
    usable = to_string != nullptr;
  }

  ~Heap() {
    watchdog.reset();
    to_string.Reset();
    parser.Reset();
    if (script) script->Close();
    script.Reset();
  }

  bool create() {
    CLSID jscript;
    if (FAILED(CLSIDFromProgID(L"JScript", &jscript)) ||
        FAILED(CoCreateInstance(jscript, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&script)))) {
      return false;
    }
    // Version 5.8 is the one with native JSON.
    ComPtr<IActiveScriptProperty> properties;
    VARIANT version;
    VariantInit(&version);
    version.vt = VT_I4;
    version.lVal = SCRIPTLANGUAGEVERSION_5_8;
    ComPtr<IObjectSafety> safety;  // declared without an interface id for __uuidof
    if (FAILED(script.As(&properties)) ||
        FAILED(properties->SetProperty(SCRIPTPROP_INVOKEVERSIONING, nullptr, &version)) ||
        FAILED(script->QueryInterface(IID_IObjectSafety, &safety)) ||
        FAILED(safety->SetInterfaceSafetyOptions(__uuidof(IActiveScriptParse), UNTRUSTED,
                                                 UNTRUSTED)) ||
        FAILED(script.As(&parser)) || FAILED(parser->InitNew()) ||
        FAILED(script->SetScriptSite(&site)) ||
        FAILED(script->SetScriptState(SCRIPTSTATE_STARTED))) {
      return false;
    }
    // Without SCRIPTINTERRUPT_RAISEEXCEPTION the script cannot catch this: the call ends.
    watchdog = std::make_unique<CallWatchdog>([engine = script.Get()] {
      EXCEPINFO reason{};
      reason.scode = E_ABORT;
      engine->InterruptScriptThread(SCRIPTTHREADID_ALL, &reason, 0);
    });
    return watchdog->ready();
  }

  ComPtr<IDispatch> global_function(const wchar_t* name) {
    ComPtr<IDispatch> global;
    DISPID id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPPARAMS no_arguments{};
    OwnedVariant function;
    if (FAILED(script->GetScriptDispatch(nullptr, &global)) ||
        FAILED(global->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) ||
        FAILED(global->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                              &no_arguments, &function.value, nullptr, nullptr)) ||
        function.value.vt != VT_DISPATCH || !function.value.pdispVal) {
      return nullptr;
    }
    return function.value.pdispVal;
  }

  // The engine reads texts up to their first U+0000, so a text holding one would run cut short.
  bool run(std::u16string_view code, VARIANT* result) {
    if (code.find(u'\0') != std::u16string_view::npos) return false;
    const std::wstring text(code.begin(), code.end());
    OwnedExceptionInfo error;
    return SUCCEEDED(parser->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                             result ? SCRIPTTEXT_ISEXPRESSION : 0, result,
                                             &error.info));
  }

  std::optional<Value> value_of(VARIANT& result) {
    switch (result.vt) {
      case VT_EMPTY:
        return Value{};
      case VT_NULL:
        return Value::make_null();
      case VT_BOOL:
        return Value::make_bool(result.boolVal != VARIANT_FALSE);
      case VT_I4:
        return Value::make_int(result.lVal);
      case VT_R8:
        return number_value(result.dblVal);
      case VT_BSTR:
        return Value::make_string(from_bstr(result.bstrVal));
      case VT_DISPATCH:
        return string_of(result);
      default:
        return std::nullopt;
    }
  }

  // String(object): may run the object's own toString, so it runs while the watchdog is armed.
  std::optional<Value> string_of(VARIANT& object) {
    DISPPARAMS arguments{&object, nullptr, 1, 0};
    OwnedVariant text;
    OwnedExceptionInfo error;
    if (FAILED(to_string->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                 &arguments, &text.value, &error.info, nullptr)) ||
        text.value.vt != VT_BSTR) {
      return std::nullopt;
    }
    return Value::make_string(from_bstr(text.value.bstrVal));
  }
};

ScriptEngine::ScriptEngine() {
  run_on_script_thread([this] { heap_ = std::make_unique<Heap>(); });
}

ScriptEngine::~ScriptEngine() {
  run_on_script_thread([this] { heap_.reset(); });
}

void ScriptEngine::set_time_limit(std::chrono::milliseconds limit) {
  heap_->time_limit = std::max(limit, std::chrono::milliseconds{1});
}

bool ScriptEngine::add_code(std::u16string_view code) {
  Heap& heap = *heap_;
  if (!heap.usable) return false;
  bool ok = false;
  run_on_script_thread([&] {
    heap.watchdog->start(heap.time_limit);
    ok = heap.run(code, nullptr);
    heap.watchdog->stop();
  });
  return ok;
}

std::optional<Value> ScriptEngine::eval(std::u16string_view expression) {
  Heap& heap = *heap_;
  if (!heap.usable) return std::nullopt;
  std::optional<Value> value;
  run_on_script_thread([&] {
    OwnedVariant result;
    heap.watchdog->start(heap.time_limit);
    if (heap.run(expression, &result.value)) value = heap.value_of(result.value);
    heap.watchdog->stop();
  });
  return value;
}

}  // namespace platform
