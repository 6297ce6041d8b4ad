#!/usr/bin/env bash
# The Wine environment of one build tree's test run: its own prefix (copied
# from a template made once), its own Xvfb display, a persistent wineserver and
# ALSA routed into files so that tests can measure what was played.
#
#   scripts/wine-env.sh start STATE-DIR   start (or reuse) the environment
#   scripts/wine-env.sh stop STATE-DIR    end wineserver and Xvfb
#   scripts/wine-env.sh template          only make the template prefix
#
# TORVELLA_DEPS_CACHE holds the template prefix (default /var/cache/torvella-deps).
set -euo pipefail

WINE_DIR=/usr/lib/wine
WINE=$WINE_DIR/wine64
WINESERVER=$WINE_DIR/wineserver
CACHE=${TORVELLA_DEPS_CACHE:-/var/cache/torvella-deps}

wine_version() { "$WINE" --version | tr -c 'A-Za-z0-9.\n-' '_'; }

make_template() {
  # The suffix names the template's settings: a change makes a new template.
  local tpl=$CACHE/wine-template-$(wine_version)-3
  if [ -f "$tpl/.complete" ]; then echo "$tpl"; return; fi
  mkdir -p "$CACHE"
  (
    flock 9
    if [ ! -f "$tpl/.complete" ]; then
      rm -rf "$tpl"
      export WINEPREFIX=$tpl WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      "$WINE" wineboot -i >/dev/null 2>&1 || true
      # A crash must end the process, not wait in the debugger's dialog; sound
      # goes to ALSA, whose default device the run routes into a file.
      "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d alsa /f >/dev/null 2>&1
      # Direct3D draws on the calling thread instead of Wine's command-stream
      # thread, which spins while a program sleeps: processor times then
      # measure our code, and test programs side by side do not each burn a
      # core (measured: the same wall time, a third less processor time).
      "$WINE" reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1
      # No window is handed to a window manager: the test display has none,
      # and Wine waits two seconds for one to withdraw every managed window
      # that is hidden or closed (measured: the settings dialog's 26 tests
      # took 81 s, 16 s without the waits).
      "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
      "$WINESERVER" -w
      [ -f "$tpl/system.reg" ] || { echo "wine-env: wineboot made no prefix in $tpl" >&2; exit 1; }
      touch "$tpl/.complete"
    fi
  ) 9>"$CACHE/.wine-template.lock"
  echo "$tpl"
}

# Whether a process runs; one that has ended but is not yet reaped (a zombie,
# which kill -0 still finds) does not.
pid_alive() {
  local stat
  stat=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ "${stat:0:1}" != Z ]
}
alive() { [ -f "$1" ] && pid_alive "$(cat "$1")"; }

# The paced null output (tools/AudioPace, built into build/host) makes played
# time wall time; without it, ALSA's null device consumes sound as fast as it
# comes and every player that paces itself by the clock falls out of step.
PACE_PLUGIN=$(cd "$(dirname "$0")/.." && pwd)/build/host/lib/libasound_module_pcm_torvella_pace.so

write_asoundrc() {
  local slave=null
  [ -f "$PACE_PLUGIN" ] && slave=torvella_pace
  cat >"$1" <<ASOUND
# Everything played goes, as 32-bit float stereo at 48 kHz, into the file named
# by TORVELLA_AUDIO_FILE; nothing reaches a sound card.
pcm.!default {
  type plug
  slave {
    pcm "torvella_sink"
    format FLOAT_LE
    channels 2
    rate 48000
  }
}
pcm_type.torvella_pace {
  lib "$PACE_PLUGIN"
}
pcm.torvella_pace {
  type torvella_pace
}
pcm.torvella_sink {
  type file
  slave.pcm "$slave"
  file {
    @func getenv
    vars [ TORVELLA_AUDIO_FILE ]
    default "/dev/null"
  }
  format "raw"
}
ASOUND
}

start_env() {
  local state=$1 tpl
  mkdir -p "$state"
  state=$(cd "$state" && pwd)
  (
    flock 9
    if [ ! -f "$state/prefix/system.reg" ]; then
      tpl=$(make_template)
      rm -rf "$state/prefix"
      cp -a "$tpl" "$state/prefix"
      rm -f "$state/prefix/.complete"
    fi
    mkdir -p "$state/home" "$state/audio" "$state/screens"
    write_asoundrc "$state/home/.asoundrc"
    if ! alive "$state/xvfb.pid"; then
      # A server left from an environment whose display is gone (a run
      # killed half-way) would hand out that display's dead desktop.
      stop_server "$state"
      rm -f "$state/display"
      Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp +extension GLX \
        3>"$state/display.tmp" >"$state/xvfb.log" 2>&1 9>&- </dev/null &
      echo $! >"$state/xvfb.pid"
      for _ in $(seq 100); do [ -s "$state/display.tmp" ] && break; sleep 0.1; done
      [ -s "$state/display.tmp" ] || { echo "wine-env: Xvfb did not start (see $state/xvfb.log)" >&2; exit 1; }
      mv "$state/display.tmp" "$state/display"
    fi
    # Daemons must not keep the lock or the caller's output open: ctest waits
    # for its pipes to close.
    # Exit code 2: a server already runs for this prefix (an earlier start).
    local rc=0
    WINEPREFIX=$state/prefix "$WINESERVER" -p >>"$state/wineserver.log" 2>&1 9>&- </dev/null || rc=$?
    [ $rc = 0 ] || [ $rc = 2 ] || { echo "wine-env: wineserver did not start ($rc)" >&2; exit 1; }
    # Wine's own services (services.exe, rpcss, ...) outlive the program that
    # starts them and keep its output: start them here, detached from callers.
    local try
    for try in 1 2 3; do
      WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        DISPLAY=:$(cat "$state/display") "$WINE" wineboot >>"$state/wineserver.log" 2>&1 9>&- </dev/null \
        && break
      echo "wine-env: wineboot failed (try $try)" >&2
      sleep 1
    done
    # Usage statistics of the programs under test go nowhere: to a closed
    # local port instead of the outside service. Tests of the statistics
    # point them at servers of their own.
    WINEPREFIX=$state/prefix WINEDEBUG=-all "$WINE" reg add 'HKLM\Software\Zorvane' /v AnalyticsHost /t REG_SZ \
      /d 127.0.0.1 /f >>"$state/wineserver.log" 2>&1 9>&- </dev/null || true
    WINEPREFIX=$state/prefix WINEDEBUG=-all "$WINE" reg add 'HKLM\Software\Zorvane' /v AnalyticsPort /t REG_SZ \
      /d 9 /f >>"$state/wineserver.log" 2>&1 9>&- </dev/null || true
    start_desktop "$state"
  ) 9>"$state/.lock"
}

# The desktop window belongs to explorer.exe /desktop, which Wine starts for
# the first program that needs it, handing it that program's error output,
# and ends one second after the last program using the desktop has gone.
# Started by a test program, it would keep that program's output pipe open
# for as long as other programs use the desktop: ctest would wait for the
# pipe after the program's end until its timeout. Started again and again
# between programs, the desktop closes under programs that are starting.
# So the environment owns the desktop: a process that does nothing but use
# it (cmd.exe waiting on a pipe nobody writes) keeps it open until the
# environment stops, and the desktop window is made here, detached from
# every caller.
start_desktop() {
  local state=$1 log=$1/wineserver.log
  if ! alive "$state/desktop.pid"; then
    rm -f "$state/desktop.fifo" "$state/desktop.ready"
    mkfifo "$state/desktop.fifo"
    # Opened for reading and writing, the pipe never reaches its end.
    WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      DISPLAY=:$(cat "$state/display") "$WINE" cmd.exe /c "echo ready& set /p wait=" \
      <>"$state/desktop.fifo" >"$state/desktop.ready" 2>>"$log" 9>&- &
    echo $! >"$state/desktop.pid"
    local _
    for _ in $(seq 300); do grep -q ready "$state/desktop.ready" 2>/dev/null && break; sleep 0.1; done
    grep -q ready "$state/desktop.ready" 2>/dev/null \
      || { echo "wine-env: the desktop's keeper did not start (see $log)" >&2; exit 1; }
  fi
  desktop_explorer_runs "$state" && return 0
  # Any program that asks for the desktop window starts explorer.exe /desktop
  # and waits until it is up, though only for a while: on a loaded machine
  # ask again until an explorer of this prefix runs.
  local try
  for try in 1 2 3; do
    WINEPREFIX=$state/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      DISPLAY=:$(cat "$state/display") "$WINE" rundll32.exe user32.dll,GetDesktopWindow \
      >>"$log" 2>&1 9>&- </dev/null || true
    # Explorer may still be on its way when the caller returns.
    local _
    for _ in $(seq 50); do desktop_explorer_runs "$state" && return 0; sleep 0.2; done
    echo "wine-env: no explorer holds the desktop (try $try)" >&2
  done
  echo "wine-env: the desktop window could not be made (see $log)" >&2
  exit 1
}

# Whether an explorer of this prefix runs (every starter names the prefix by
# the absolute path start_env made).
desktop_explorer_runs() {
  local p
  for p in $(pgrep -f 'explorer.exe /desktop'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$1/prefix" && return 0
  done
  return 1
}

# Ends the prefix's wineserver and waits until it is gone (a start right
# after would find it still running). A Wine program that was still on its
# way up when the server ended starts a new one, so end servers until none
# has come back for half a second.
stop_server() {
  local state=$1 _
  for _ in $(seq 20); do
    if ! WINEPREFIX=$state/prefix "$WINESERVER" -k 2>/dev/null; then
      sleep 0.5
      WINEPREFIX=$state/prefix "$WINESERVER" -k 2>/dev/null || return 0
    fi
    WINEPREFIX=$state/prefix "$WINESERVER" -w 2>/dev/null || true
  done
  echo "wine-env: the wineserver of $state/prefix keeps coming back" >&2
}

stop_env() {
  local state=$1
  [ -d "$state" ] || return 0
  # Wine takes only an absolute prefix.
  state=$(cd "$state" && pwd)
  stop_server "$state"
  if alive "$state/xvfb.pid"; then
    local pid _
    pid=$(cat "$state/xvfb.pid")
    kill "$pid" 2>/dev/null || true
    # Gone before the next start looks for a display.
    for _ in $(seq 50); do pid_alive "$pid" || break; sleep 0.1; done
  fi
  rm -f "$state/xvfb.pid" "$state/display" "$state/desktop.pid"
}

case "${1:-}" in
  start) start_env "${2:?state dir}" ;;
  stop) stop_env "${2:?state dir}" ;;
  template) make_template ;;
  *) echo "usage: wine-env.sh start|stop STATE-DIR | template" >&2; exit 2 ;;
esac
