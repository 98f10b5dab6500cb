# SPDX-FileCopyrightText: 2026 QuiverBolt developers
# SPDX-License-Identifier: MIT
# Shared by scripts/test and scripts/play: Debian packages and the build.

# Debian packages that building, playing and testing need.
QUIVERBOLT_PACKAGES=(
    cmake g++ make pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5sensors5-dev libqt5sensors5 qt5-qmake
    dbus-daemon dbus-bin
    xvfb xauth x11-utils xdotool imagemagick libx11-dev
    fonts-dejavu-core fonts-liberation fonts-liberation2
    python3 util-linux iproute2 dpkg-dev
    clang libclang-rt-14-dev
    libboost-dev libqt5sql5-sqlite wrk
    chromium chromium-driver python3-selenium fonts-noto-color-emoji
    # The rating server on PostgreSQL: libpq, the Qt driver the tests read
    # with, the server the tests start; sqlite3 for the benchmark script;
    # libsqlite3-dev for the server's online backup.
    libpq-dev libqt5sql5-psql postgresql sqlite3 libsqlite3-dev
    # systemd-analyze, which checks the server's unit.
    systemd
    # The Debian 13 system the suite runs in again (scripts/debian13).
    mmdebstrap
    # Checks of the packages and of their desktop metadata; Phosh's
    # compositor and Qt's Wayland platform, to see the game's app id there.
    lintian desktop-file-utils appstream
    # The game on a phone's screen: Qt's Wayland plugin, Phosh's compositor
    # run headless and its on-screen keyboard, screenshots, a virtual
    # keyboard, and what the tests' virtual pointer is built with.
    qtwayland5 phoc squeekboard grim wtype libwayland-dev
    # A phone's whole session: the shell, the settings tool that turns the
    # on-screen keyboard on; and for both phone tests OCR (with its English
    # data) to read the screen and the keyboard's keys.
    phosh libglib2.0-bin tesseract-ocr tesseract-ocr-eng
    # The Qt 6 build (the qt6 preset): the same modules, the xcb and
    # offscreen platform plugins, and the SQL drivers.
    qt6-base-dev qt6-base-dev-tools qt6-sensors-dev libqt6sensors6 qt6-qpa-plugins qt6-wayland
    libqt6sql6-sqlite libqt6sql6-psql
)

# The Debian 13 (trixie) system that scripts/debian13 makes, where the suite
# runs again on Qt 6.8 and GCC 14: the Qt 6 build's packages of the list
# above (Qt 5, clang and the sanitizer runs stay on this machine), what a
# minimal system lacks that the tests start (ps, kill), and the phone's
# session the phone tests run in: Phosh and its keyboard, which need GNOME's
# settings schemas and the SVG loader for their icons, the settings tool that
# turns the keyboard on, and OCR to read the screen; cpack's deb generator
# needs file. faketime runs programs at a chosen clock.
QUIVERBOLT_DEBIAN13_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-sensors-dev libqt6sensors6 qt6-qpa-plugins qt6-wayland
    libqt6sql6-sqlite libqt6sql6-psql
    dbus-daemon dbus-bin
    xvfb xauth x11-utils xdotool imagemagick libx11-dev
    fonts-dejavu-core fonts-liberation fonts-liberation2
    python3 util-linux iproute2 dpkg-dev procps
    libboost-dev wrk
    chromium chromium-driver python3-selenium fonts-noto-color-emoji
    libpq-dev postgresql sqlite3 libsqlite3-dev
    systemd
    lintian desktop-file-utils appstream
    phoc grim wtype libwayland-dev
    phosh squeekboard gnome-settings-daemon-common librsvg2-common
    libglib2.0-bin tesseract-ocr tesseract-ocr-eng file
    faketime
)

# What cross-building for arm64 phones adds (scripts/package arm64): the cross
# compiler, qemu to run the arm64 programs here, and the arm64 libraries,
# installed beside this machine's own (multiarch). The phones' build is the
# Qt 6 one; it runs this machine's moc, uic and rcc (qt6-base-dev-tools,
# above), which Qt 6's CMake files find through QT_HOST_PATH.
QUIVERBOLT_ARM64_PACKAGES=(
    crossbuild-essential-arm64 qemu-user
    qt6-base-dev:arm64 qt6-sensors-dev:arm64 libboost-dev:arm64 libx11-dev:arm64
    # libpq-dev:arm64 is unpacked, not installed (see unpack_arm64_libpq_dev);
    # pkg-config asks for the libssl-dev it names.
    libpq5:arm64 libssl-dev:arm64 libqt6sql6-sqlite:arm64 qt6-wayland:arm64
    # The platform plugins the packaged game starts with under qemu.
    qt6-qpa-plugins:arm64
    # The server's online backup links SQLite itself.
    libsqlite3-dev:arm64
)

# Prints, one a line, those of the given packages that are not installed.
missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
    done
}

# Installs whichever of the packages are missing: apt-get as root, sudo otherwise.
install_missing_packages() {
    local missing
    mapfile -t missing < <(missing_packages "${QUIVERBOLT_PACKAGES[@]}" "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

# Makes packages of a foreign architecture ($1) installable and installs the
# given ones beside this machine's. Multiarch lets only some packages be
# installed for two architectures at once: where apt would remove one of this
# machine's packages to make room, nothing is installed and the step fails.
install_foreign_packages() {
    local arch=$1
    shift
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing for $arch: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo[@]}" dpkg --add-architecture "$arch"
    "${sudo[@]}" apt-get update -q
    local removals
    removals=$(apt-get -s install -q "${missing[@]}" | grep '^Remv' || true)
    if [ -n "$removals" ]; then
        echo "Installing ${missing[*]} would remove packages of this machine:" >&2
        echo "$removals" >&2
        return 1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

# libpq-dev cannot be installed for two architectures at once: the arm64
# build reads its arm64 files from build/cross/aarch64-linux-gnu (see
# cmake/aarch64-linux-gnu.cmake), unpacked from the libpq-dev of the very
# version of the installed libpq5:arm64, and links the installed library.
unpack_arm64_libpq_dev() {
    local root=$PWD/build/cross/aarch64-linux-gnu version download
    version=$(dpkg-query -W -f='${Version}' libpq5:arm64)
    [ -e "$root/.libpq-dev-$version" ] && return 0
    rm -rf "$root"
    mkdir -p "$root"
    download=$(mktemp -d)
    (cd "$download" && apt-get download -q "libpq-dev:arm64=$version")
    dpkg-deb -x "$download"/libpq-dev_*.deb "$root"
    rm -rf "$download"
    local libdir=$root/usr/lib/aarch64-linux-gnu
    sed -i "s|^prefix=.*|prefix=$root/usr|" "$libdir/pkgconfig/libpq.pc"
    ln -sfn /usr/lib/aarch64-linux-gnu/libpq.so.5 "$libdir/libpq.so"
    touch "$root/.libpq-dev-$version"
}

# Configures and builds a preset of CMakePresets.json (dev, play, asan, device, qt6, arm64).
build_preset() {
    cmake --preset "$1"
    cmake --build --preset "$1" -j"$(nproc)"
}

# Runs a command in a network namespace of its own, where only loopback
# exists, so that servers the command starts can take the game's fixed rating
# port. A shell function must be exported (export -f) to run there. Where no
# namespace can be made, the command runs as it is.
in_private_network() {
    if [ -z "${QUIVERBOLT_IN_NETNS:-}" ] && unshare -rn true 2>/dev/null; then
        QUIVERBOLT_IN_NETNS=1 unshare -rn bash -c 'ip link set lo up && "$@"' bash "$@"
    else
        "$@"
    fi
}

# Runs ctest with the given arguments. The tests start their own X server,
# system bus and rating server; run it in_private_network, which keeps the
# rating server's fixed port to ourselves.
run_ctest() {
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@"
}
export -f run_ctest

# The game's rating address as a builds's default (http://localhost:8390/).
QUIVERBOLT_RATING_PORT=8390

# True when something answers on the game's rating port.
rating_port_answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$QUIVERBOLT_RATING_PORT") 2>/dev/null
}

# Starts the given build's rating server on the game's rating address, its
# database in the XDG data folder, and waits until it answers. Sets
# rating_server_pid; the server's log goes to the file named by $2.
start_rating_server() {
    "$1/server/quiverbolt-rating" serve --listen "127.0.0.1:$QUIVERBOLT_RATING_PORT" 2>"$2" &
    rating_server_pid=$!
    local _
    for _ in $(seq 100); do
        rating_port_answers && return 0
        kill -0 "$rating_server_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$2" >&2
    return 1
}

# Creates the folder that the game of the given build keeps its save file
# in (the game never creates it), as the game itself works it out.
ensure_documents_folder() {
    local folder
    folder=$("$1/tools/quiverbolt_save_folder")
    mkdir -p "$folder"
}
