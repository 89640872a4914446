#!/usr/bin/env bash
# Waits until the X server shows a window with exactly this title, mapped and viewable;
# exits 0 when it does, 1 at the deadline. Run where DISPLAY names the server.
#   wait-for-window.sh TITLE [SECONDS]      (default 60 s: generous for a loaded machine)
set -uo pipefail
title="$1" seconds="${2:-60}"
deadline=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$deadline" ]; do
    for id in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
            echo "window \"$title\" shown ($id)"
            exit 0
        fi
    done
    sleep 0.2
done
echo "no window \"$title\" within $seconds s"
exit 1
