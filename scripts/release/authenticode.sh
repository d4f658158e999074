# Authenticode signatures of the Windows programs, with osslsigncode (sourced by make-release.sh
# and check-release.sh). Only options that Debian 12's osslsigncode 2.5 has are used; the report
# lines read back were taken from 2.9's reports (tests/windows_app/test_release_check.py checks them).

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

# Why a check of authenticode_verify failed, from its LOG, as the end of a sentence about the file:
# "carries no Authenticode signature", or "does not verify: REASON" / "does not verify with its
# time stamp: REASON" with osslsigncode's own reason.
authenticode_failure() {
  local log=$1 reason
  if grep -q '^No signature found' "$log"; then
    echo "carries no Authenticode signature"
  elif ! grep -q '^Signature verification: ok' "$log"; then
    if grep -q 'MISMATCH' "$log"; then
      reason="message digest MISMATCH: the file changed after it was signed"
    else
      reason=$(grep -m1 -E '^[[:space:]]*Error:' "$log" | sed 's/^[[:space:]]*Error: *//')
      [ -n "$reason" ] || reason=$(grep -m1 -iE 'error|failed' "$log" || true)
    fi
    echo "does not verify: ${reason:-osslsigncode gave no reason}"
  else
    # The lines from the time stamp's part of the report up to its verdict.
    reason=$(sed -n '/^Timestamp is not available/{p;q}; /^Timestamp verified using:/,/^Timestamp Server Signature verification/{s/^[[:space:]]*Error: *//p}' "$log" | head -n 1)
    [ -n "$reason" ] || reason=$(grep -m1 '^Timestamp Server Signature verification' "$log" || true)
    echo "does not verify with its time stamp: ${reason:-osslsigncode gave no reason}"
  fi
}

# True when LOG (of authenticode_verify) shows a time stamp that verified.
authenticode_stamped() { grep -q 'Timestamp Server Signature verification: ok' "$1"; }
