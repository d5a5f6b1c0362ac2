#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking the project needs.
# Safe to run again: packages already present are skipped, and apt is not touched when none is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libssl-dev openssl
  duktape-dev libicu-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev
  libcpp-httplib-dev libespeak-ng-dev espeak-ng-data libmp3lame-dev lame espeak-ng libmpg123-dev mpg123 wrk
  chromium systemd
  xvfb xdotool xclip x11-utils fonts-wqy-microhei xdg-utils libxcb-damage0-dev libxcb1-dev zlib1g-dev
  # The proxy program alone: the tests start their own, so the `tinyproxy` package's system-wide
  # service (port 8888, started at every boot) is not wanted.
  tinyproxy-bin python3 perl libencode-perl iproute2 util-linux curl
  # The load balancer of the test of several service instances, which starts its own; the
  # package's system-wide service is disabled below.
  haproxy
  # The fuzz targets (fuzz/, -DTTS_FUZZ=ON): clang 16 with libFuzzer and the sanitizers' runtime.
  # Debian's default clang 14 cannot compile std::source_location (the runtime's fatal_error).
  clang-16 libclang-rt-16-dev
  # The checks of scripts/check-format.sh and scripts/check-tidy.sh. clang-tidy is version 16 for
  # the same reason: 14 cannot read std::source_location in GCC 12's standard library.
  clang-format clang-tidy-16
  # The icon's pictures (rsvg-convert), the package's dependencies (dpkg-shlibdeps), and its test:
  # desktop-file-validate, with systemd-socket-activate and systemd-analyze from systemd above.
  librsvg2-bin dpkg-dev desktop-file-utils
  # The window's test through the accessibility bus, as screen readers read it: the bus and its
  # registry, a session bus to start them on, and Debian's Python with the bus's bindings.
  at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0
  # The manual pages' source format (scdoc); the package held to Debian's checks: lintian,
  # hardening-check (devscripts), appstreamcli (appstream) and man (man-db) rendering the pages.
  scdoc lintian devscripts appstream man-db
  # The Windows program: its cross compiler, Wine to test it, NSIS for its installer and icotool
  # for its icon.
  g++-mingw-w64-x86-64 wine64 nsis locales icoutils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  # A package's service is not started while it installs (haproxy's would listen at once);
  # a policy already in place is left as it is.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod +x "$policy"
    trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
  fi
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# haproxy's package enables a system-wide balancer at every boot; the tests start their own.
if systemctl is-enabled --quiet haproxy.service 2>/dev/null; then
  "${sudo_cmd[@]}" systemctl disable haproxy.service
  "${sudo_cmd[@]}" systemctl stop haproxy.service 2>/dev/null || true
fi

# The Windows program's tests run under Wine in the Chinese locale it is made for.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  "${sudo_cmd[@]}" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
