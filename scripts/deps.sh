# Shared by the scripts: the Debian packages the build needs, installed when missing.
# Sourced, not run.
FLARNWICK_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev sqlite3 libasio-dev
  librsvg2-bin imagemagick fonts-dejavu-core fonts-lato sox
  xvfb xauth
)

flarnwick_install_deps() {
  local missing=()
  for p in "${FLARNWICK_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Flarnwick needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

flarnwick_build() {
  local dir="$1"; shift
  cmake -S "$FLARNWICK_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}
