# Shared helpers for the project scripts. Source it; do not run it.

QUORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUORVANE_ROOT

# Installs the named Debian packages that are not installed yet, without questions.
quorvane_install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "==> installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
}

# What every Linux build of the plug-in, its tests and its tools needs.
QUORVANE_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source lv2-dev libfftw3-dev libexpat1-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth xdotool fonts-dejavu-core
)

quorvane_jobs() {
    nproc 2>/dev/null || echo 2
}

# ccache keys on paths relative to the checkout, so build folders in any clone share hits.
export CCACHE_BASEDIR="$QUORVANE_ROOT"
export CCACHE_NOHASHDIR=1
