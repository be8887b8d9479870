#!/usr/bin/env bash
# gnome-chess against the engine, as a user sets it up: the engine added to
# the user's engines.conf (gnome-chess has no dialogue for that), chosen as
# the opponent, five moves by clicks on the board, the engine's replies seen
# in its dialogue log.
# Usage: gnome_chess_game.sh ENGINE [OUT_DIR (gnome-chess-trial)]  (under a minute)
# Needs the Debian packages gnome-chess, dbus, xvfb, openbox, xdotool, imagemagick.
set -euo pipefail
source "$(dirname "$0")/gui_lib.sh"
gui_setup "$1" "${2:-gnome-chess-trial}"
command -v gnome-chess >/dev/null || { echo "FAIL: gnome-chess is not installed" >&2; exit 1; }

mkdir -p "$XDG_CONFIG_HOME/gnome-chess" "$XDG_CONFIG_HOME/glib-2.0/settings"
printf '[ZELK]\nprotocol=uci\nbinary=%s\n' "$WRAPPER" >"$XDG_CONFIG_HOME/gnome-chess/engines.conf"
# Preferences > Opponent: ZELK, the user plays White (the settings kept in a keyfile).
export GSETTINGS_BACKEND=keyfile
printf "[org/gnome/chess]\nopponent='ZELK'\nplay-as='white'\n" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"

gui_display
gui_start dbus-run-session gnome-chess
gui_wait_window gnome-chess 30 || { echo "FAIL: no gnome-chess window" >&2; exit 1; }
gui_wait_log '^ *[0-9.]+ < readyok' 20 || { echo "FAIL: no readyok" >&2; gui_report; exit 1; }
sleep 2
gui_shot 1-start
status=0
# The board as openbox places the window: squares of 48 pixels, a1 at (531, 666).
gui_play 531 666 48 e2e4 g1f3 f1c4 b1c3 d2d3 || status=1
gui_shot 2-board
gui_finish "gnome-chess: $REPLIES engine moves" "$status"
