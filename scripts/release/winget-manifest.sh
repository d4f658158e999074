# The winget manifest of a release (sourced by make-release.sh): the version, default-locale and
# installer files of manifest schema 1.10.0, filled in from packaging/winget/.

# The value as a sed replacement text: backslash, & and the | delimiter taken literally.
sed_literal() { printf '%s' "$1" | sed -e 's/[\\&|]/\\&/g'; }

# Writes the three files into FOLDER; PUBLISHER is the build's ZELK_PUBLISHER. RELEASE_URL is where the installer will be downloaded, with
# {version} standing for the version; it must be an http or https URL without white space, which
# keeps it a plain YAML value.
write_winget_manifest() {
  local templates=$1 folder=$2 version=$3 release_url=$4 installer=$5 origin=$6 release_date=$7 publisher=$8
  local url=${release_url//\{version\}/$version}
  if ! [[ $url =~ ^https?://[^[:space:][:cntrl:]]+$ ]]; then
    echo "the release URL $url (ZELK_RELEASE_URL) is no http or https URL without white space" >&2
    return 1
  fi
  local sha256
  sha256=$(sha256sum "$installer" | cut -d' ' -f1 | tr 'a-f' 'A-F')
  mkdir -p "$folder"
  local template
  for template in "$templates"/*.yaml.in; do
    sed -e "s|@VERSION@|$(sed_literal "$version")|g" \
      -e "s|@INSTALLER_URL@|$(sed_literal "$url")|g" \
      -e "s|@INSTALLER_SHA256@|$sha256|g" \
      -e "s|@SERVICE_ORIGIN@|$(sed_literal "$origin")|g" \
      -e "s|@RELEASE_DATE@|$release_date|g" \
      -e "s|@PUBLISHER@|$(sed_literal "$publisher")|g" \
      "$template" >"$folder/$(basename "$template" .in)"
  done
}
