# shellcheck shell=bash
# Sourced by the scripts that run Azimbra on kobsim: a private settings folder whose Config.xml
# names the COM number, and kobsim on a pseudo-terminal bound to it, stopped when the script ends.
# Usage: start_kobsim_session FOLDER COM BUILD-DIR
#   sets XDG_CONFIG_HOME (and XDG_RUNTIME_DIR when the shell has none) below FOLDER, starts kobsim
#   with its byte log and output in FOLDER, waits for its READY line and leaves its pid in $sim;
#   finish stops it (installed as the EXIT trap).

start_kobsim_session() {
  local folder=$1 com=$2 build=$3
  export XDG_CONFIG_HOME="$folder/config"
  # The toolkit wants a private runtime folder; a bare root shell often has none.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$folder/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
  fi
  local settings="$XDG_CONFIG_HOME/Corvane Instruments/azimbra"
  mkdir -p "$settings"
  cat >"$settings/Config.xml" <<XML
<?xml version="1.0" encoding="UTF-8" ?>
<AzimbraConfig>
<Com>$com</Com><Baud>115200</Baud><Log>$folder/AzimbraResults.txt</Log></AzimbraConfig>
XML

  # AZIMBRA_KOBSIM_ARGS adds kobsim options (another noise seed, unit or iron, say).
  # shellcheck disable=SC2086
  "$build/sim/kobsim" --com "$com" --log "$folder/kobsim-bytes.log" ${AZIMBRA_KOBSIM_ARGS:-} \
    >"$folder/kobsim.out" 2>&1 &
  sim=$!
  trap finish EXIT
  for _ in $(seq 100); do
    grep -q '^READY' "$folder/kobsim.out" 2>/dev/null && break
    kill -0 "$sim" 2>/dev/null || { cat "$folder/kobsim.out" >&2; exit 1; }
    sleep 0.1
  done
  grep -q '^READY' "$folder/kobsim.out" || { echo "kobsim did not start" >&2; exit 1; }
}

finish() {
  if kill -0 "$sim" 2>/dev/null; then
    kill -TERM "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
}
