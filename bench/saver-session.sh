# Sourced by the whole-program scripts: a temporary home for one saver run under Xvfb, with the
# settings of the measurements (1280 x 800, 999 flying stars turning right, spin speeds 1, 2, 3).
# Sets tmp (removed on exit), XDG_CONFIG_HOME and XDG_RUNTIME_DIR, and leaves the saver to the
# window system of the session (no QT_QPA_PLATFORM).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cat >"$tmp/config/ORLIXSS.INI" <<'INI'
[Orlix]
X=1
Y=2
Z=3
[Stars]
StarSpeed=3
Amount=999
Enabled=1
Fixed=0
Backwards=0
Rotation=2
INI
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
unset QT_QPA_PLATFORM
