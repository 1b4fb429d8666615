#compdef korvane-vad
# zsh completion for korvane-vad: commands, options, BIN files, catalog files for catalog add,
# any file for --trace, and for --device the locations and serial numbers of the attached
# controllers.

_korvane_vad_devices() {
  local -a devices
  devices=(${(f)"$(timeout 5 korvane-vad list 2>/dev/null |
    awk 'NR > 1 && $1 != "Dock" && $3 != "no" { print $1; if ($4 != "-") print $4 }')"})
  _describe -t devices 'controller (location or serial number)' devices
}

_korvane_vad() {
  local -a global
  global=(
    '(--json-lines)--json[print one JSON document on standard output]'
    '(--json)--json-lines[print one JSON event per line on standard output]'
    '(-q --quiet -v --verbose)'{-v,--verbose}'[also show every protocol step on standard error]'
    '(-q --quiet -v --verbose)'{-q,--quiet}'[print nothing on standard error but errors]'
    '--device[the controller to use]:device:_korvane_vad_devices'
    '--trace[record every control transfer and dock arrival and removal in FILE]:trace file:_files'
    '--trace-serial[keep the serial numbers in the --trace file]'
    '--catalog[the firmware catalog to use (https:// or file://)]:catalog URL'
    '(- *)'{-V,--version}'[print the program, its version and build]'
    '(- *)'{-h,--help}'[print the usage]'
  )
  local curcontext=$curcontext state line
  _arguments -C $global '1: :->command' '*:: :->arguments' && return
  case $state in
    command)
      local -a commands
      commands=(
        'list:list the attached controllers'
        'version:read and print the controller version'
        'update:update the controller firmware with a signed BIN file'
        'inspect:show what is in a BIN file'
        'doctor:show what an update would meet on this machine'
        'catalog:list the firmware catalog and whether a dock has a newer firmware'
      )
      _describe -t commands 'korvane-vad command' commands
      ;;
    arguments)
      case $line[1] in
        list) _arguments $global ;;
        version) _arguments $global '--wait[wait up to SECONDS for a controller]:seconds' ;;
        update)
          _arguments $global \
            '(-y --yes)'{-y,--yes}'[do not ask for confirmation]' \
            '--no-wait[do not wait for the controller to come back]' \
            '--dry-run[show what an update would send; send nothing]' \
            '--all[update every attached controller at once]' \
            '(1)--latest[update to the newest firmware in the catalog that is newer than the dock'"'"'s]' \
            '--allow-older[with --latest: also go back to an older firmware]' \
            '--reinstall[with --latest: also install the version the dock runs]' \
            '1:BIN file:_files -g "*.(bin|BIN)(-.)"'
          ;;
        inspect) _arguments $global '1:BIN file:_files -g "*.(bin|BIN)(-.)"' ;;
        doctor) _arguments $global ;;
        catalog)
          state=
          _arguments -C $global '1: :->catalog-command' '*:: :->catalog-arguments' && return
          case $state in
            catalog-command)
              local -a subcommands
              subcommands=('add:add or replace the entry for a BIN file in a catalog file')
              _describe -t commands 'korvane-vad catalog command' subcommands
              ;;
            catalog-arguments)
              case $line[1] in
                add)
                  _arguments $global \
                    '--firmware-version[the firmware version, as the version read gives it]:version' \
                    '--url[where the file is published (absolute, or relative to the catalog)]:URL' \
                    '--notes[release notes]:text' \
                    '--release-date[the release date (default: today)]:date (YYYY-MM-DD)' \
                    '*--usb-id[a USB ID (vendor and product) the firmware is for]:USB ID (vendor and product)' \
                    '1:catalog file:_files' \
                    '2:BIN file:_files -g "*.(bin|BIN)(-.)"'
                  ;;
              esac
              ;;
          esac
          ;;
      esac
      ;;
  esac
}

_korvane_vad "$@"
