#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# first-settings.sh CHANNEL_FILE DEMO_FOLDER
# On a machine where Quadview has never run (no settings file yet), writes
# the first settings file so that the four panes start switched on with the
# demo channels (the channels whose clips lie in DEMO_FOLDER), one each. An
# existing settings file is never touched, and none is written unless the
# channel file names four demo clips.
set -euo pipefail
ini=$1
[ -d "$2" ] || exit 0
demo=$(cd "$2" && pwd)

config=${XDG_CONFIG_HOME:-}
[[ "$config" == /* ]] || config=$HOME/.config
dir=$config/quadview
reg=$dir/user.reg
[ -e "$reg" ] && exit 0

names=()
while IFS= read -r line; do
  line=${line%$'\r'}
  name=${line%%=*}
  url=${line#*=}
  [[ "$line" == *=* && "$url" == "$demo"/* ]] && names+=("$name")
done <"$ini"
[ ${#names[@]} -ge 4 ] || exit 0

mkdir -p "$dir"
chmod 700 "$dir"
tmp=$(mktemp "$dir/user.reg.first.XXXXXX")
{
  printf 'Windows Registry Editor Version 5.00\n\n'
  for i in 1 2 3 4; do
    name=${names[$((i - 1))]//\\/\\\\}
    printf '[HKEY_CURRENT_USER\\Software\\Quadview\\Cam%d]\n"On"="1"\n"Channel"="%s"\n\n' "$i" "${name//\"/\\\"}"
  done
} >"$tmp"
chmod 600 "$tmp"
# A hard link fails when a settings file has come into being meanwhile; that one stays.
if ln "$tmp" "$reg" 2>/dev/null; then
  echo "First settings written to $reg: the four demo channels, one in each pane, switched on"
fi
rm -f "$tmp"
