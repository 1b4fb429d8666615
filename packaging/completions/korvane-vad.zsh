#compdef korvane-vad
# zsh completion for korvane-vad, the command line of the Korvane VAD firmware updater.

local -a common commands
common=(
  '--json[print one JSON document on standard output]'
  '--device=[the controller to use when several are attached]:location or ID'
  '(- *)'{-h,--help}'[print the usage, the options and the exit statuses]'
)
commands=(
  'list:list the attached controllers'
  'version:print the firmware version of the controller'
  'update:install a firmware file on the controller'
  'inspect:show what an update with a file would send'
)

local curcontext=$curcontext state line
_arguments -C $common '1:command:->command' '*::argument:->argument' && return

case $state in
  command) _describe -t commands 'korvane-vad command' commands ;;
  argument)
    case $words[1] in
      version) _arguments $common '--wait=[wait for a controller to appear]:seconds' ;;
      update)
        _arguments $common '(-y --yes)'{-y,--yes}'[update without asking for confirmation]' \
          '--no-wait[do not wait for the controller to come back]' '1:firmware file:_files' ;;
      inspect) _arguments $common '1:firmware file:_files' ;;
      *) _arguments $common ;;
    esac
    ;;
esac
