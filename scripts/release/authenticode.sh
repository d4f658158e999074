# Authenticode signatures of the Windows programs, with osslsigncode (sourced by make-release.sh
# and check-release.sh). Only options that Debian 12's osslsigncode 2.5 has are used.

# Signs IN into OUT with SHA-256, the program name NAME and the URL shown with it, time-stamped by
# the RFC 3161 server sign_timestamp when that is set. The signer is sign_pkcs12, or sign_cert with
# sign_key; the password in ZELK_SIGN_PASSWORD reaches osslsigncode through a pipe, never as an
# argument that other users could read. osslsigncode's output goes to LOG.
authenticode_sign() {
  local in=$1 out=$2 name=$3 url=$4 log=$5
  local command=(osslsigncode sign)
  if [ -n "${sign_pkcs12:-}" ]; then
    command+=(-pkcs12 "$sign_pkcs12")
  else
    command+=(-certs "$sign_cert" -key "$sign_key")
  fi
  command+=(-h sha256 -n "$name" -i "$url")
  [ -z "${sign_timestamp:-}" ] || command+=(-ts "$sign_timestamp")
  rm -f "$out"
  if [ -n "${ZELK_SIGN_PASSWORD:-}" ]; then
    "${command[@]}" -readpass <(printf '%s' "$ZELK_SIGN_PASSWORD") -in "$in" -out "$out" >"$log" 2>&1
  else
    "${command[@]}" -in "$in" -out "$out" >"$log" 2>&1
  fi
}

# Checks FILE's signature against the trusted certificates in CA. With STAMPED true its time stamp
# must verify too, against TSA_CA (empty: the system's CA bundle): osslsigncode says "ok" for a
# stamp it cannot check and then judges the signature by today's date instead.
authenticode_verify() {
  local file=$1 ca=$2 tsa_ca=$3 stamped=$4 log=$5
  local command=(osslsigncode verify -CAfile "$ca")
  [ -z "$tsa_ca" ] || command+=(-TSA-CAfile "$tsa_ca")
  "${command[@]}" -in "$file" >"$log" 2>&1 || return 1
  grep -q '^Signature verification: ok' "$log" || return 1
  ! "$stamped" || grep -q 'Timestamp Server Signature verification: ok' "$log"
}
