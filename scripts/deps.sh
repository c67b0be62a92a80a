#!/usr/bin/env bash
# Installs the system packages the build and the tests need, when missing.
# As root it installs them; otherwise it prints the one line that would.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libx11-dev libxtst-dev libxfixes-dev libfreetype-dev libfontconfig1-dev
  libxcb1-dev libxau-dev libxdmcp-dev libexpat1-dev libpng-dev libbrotli-dev  # archives FilePickerHost links
  libgl1-mesa-dev libegl-dev libglu1-mesa-dev libcairo2-dev
  libegl-mesa0 libgl1-mesa-dri  # Mesa's EGL and its software driver (llvmpipe), which the GL tests pin
  fonts-liberation2 fonts-dejavu-core
  hershey-fonts-data  # stroke fonts the font tests convert
  xvfb xauth xdotool xclip qpdf poppler-utils pngcheck libwmf-bin ghostscript
  clang libclang-rt-dev python3 libboost-dev
  clang-19 libclang-rt-19-dev llvm lld-19  # the test build's compiler, its sanitizer run-times, a symbolizer and its linker
  libgsl-dev netpbm file
  libgeos-dev
  python3-pil  # the thumbnail tests compare with Pillow's resize
  python3-sympy  # the solver rules are checked against exact geometry
  python3-ezdxf  # the DXF dimension entry is checked against its dimensions
  openbox  # a window manager for the tests of windows fitting its work area
  libocct-data-exchange-dev  # OpenCASCADE's IGES writer, an outside oracle for the IGES reader's tests
  libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev  # the spline benchmark's peer
  libgtk-3-dev  # the file-dialog program's open and save dialogs (GTK 3 file chooser)
  libpango1.0-dev  # the text layout benchmark compares with Pango
  libslvs1-dev  # the constraint solver benchmark's peer
)

# One query for all of them: a query each costs most of a warm start.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$3 == "ok" && $4 == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF -- "$p" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages; install them with:"
  echo "  sudo apt-get install ${missing[*]}"
  exit 1
fi
