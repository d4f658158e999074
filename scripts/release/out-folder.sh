# The release folder of scripts/make-release.sh (sourced): it is written only when it is missing,
# empty or holds nothing but an earlier release the script made, so a mistyped --out cannot
# delete anything else, least of all the secret key.

# Written into every release folder first; a folder without it holds no release of ours.
release_marker=.zelk-release
release_files=(ZelkVoiceSetup.exe ZelkVoice-app.exe app.json SHA256SUMS)
winget_files=(ZelkVoice.ZelkVoice.yaml ZelkVoice.ZelkVoice.installer.yaml ZelkVoice.ZelkVoice.locale.de-DE.yaml)

one_of() {
  local name=$1
  shift
  local candidate
  for candidate in "$@"; do [ "$name" = "$candidate" ] && return 0; done
  return 1
}

# Whether a file of this name belongs in the release folder (top) or in its winget folder.
release_file_name() {
  case $1 in
    top) one_of "$2" "$release_marker" "${release_files[@]}" ;;
    winget) one_of "$2" "${winget_files[@]}" ;;
    *) return 1 ;;
  esac
}

# Prints what in FOLDER (the release folder: top, or its winget folder) is no release file, and
# succeeds then; fails when it holds release files only. A link is foreign too: replacing a link
# named like a release file is no business of ours.
foreign_entry() {
  local folder=$1 where=$2 entry name
  for entry in "$folder"/* "$folder"/.[!.]* "$folder"/..?*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${entry##*/}
    if [ -L "$entry" ]; then
      echo "$entry is a link"
      return 0
    fi
    if [ -f "$entry" ] && release_file_name "$where" "$name"; then continue; fi
    if [ -d "$entry" ] && [ "$where" = top ] && [ "$name" = winget ]; then
      foreign_entry "$entry" winget && return 0
      continue
    fi
    echo "$entry is not a release file"
    return 0
  done
  return 1
}

# Prints in one line why OUT may not take a release, nothing when it may; SECRET... are the secret
# key files (the release key, a signing key). All paths are absolute and resolved (realpath).
# Inside the source tree only the script's own default folder is allowed: build/ is never
# committed and build/release is named for this script alone, while any other folder there may
# hold sources or the builds the release is made from.
release_out_problem() {
  local out=$1 source=$2 default_out=$3 secret
  shift 3
  if [ "$out" = / ] || [ "$out" = "$source" ] || [ "${source#"$out"/}" != "$source" ]; then
    echo "--out $out holds the source tree"
    return
  fi
  if [ "${out#"$source"/}" != "$out" ] && [ "$out" != "$default_out" ]; then
    echo "--out $out lies inside the source tree; only the default $default_out may"
    return
  fi
  for secret in "$@"; do
    if [ "${secret#"$out"/}" != "$secret" ]; then
      echo "--out $out holds the secret key $secret"
      return
    fi
  done
  if [ -L "$out" ] || { [ -e "$out" ] && [ ! -d "$out" ]; }; then
    echo "--out $out is not a folder"
  elif [ -d "$out" ] && [ -n "$(ls -A "$out")" ]; then
    if [ ! -f "$out/$release_marker" ] || [ -L "$out/$release_marker" ]; then
      echo "--out $out is not empty and holds no earlier release (no $release_marker)"
    else
      local foreign
      if foreign=$(foreign_entry "$out" top); then
        echo "--out $out holds more than an earlier release: $foreign"
      fi
    fi
  fi
}

# Replaces the release in OUT (checked by release_out_problem) with the files of STAGE: the marker
# first, so a run cut short leaves a folder the next run may replace.
release_out_replace() {
  local stage=$1 out=$2 name
  mkdir -p "$out"
  cp "$stage/$release_marker" "$out/$release_marker"
  for name in "${release_files[@]}"; do rm -f "$out/$name"; done
  for name in "${winget_files[@]}"; do rm -f "$out/winget/$name"; done
  [ ! -d "$out/winget" ] || rmdir "$out/winget"
  for name in "${release_files[@]}" winget; do cp -r "$stage/$name" "$out/$name"; done
}
