# fish completion for korvane-vad, the command line of the Korvane VAD firmware updater.

set -l commands list version update inspect

complete -c korvane-vad -f
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the attached controllers'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a version -d 'Print the firmware version'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a update -d 'Install a firmware file'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a inspect -d 'Show what an update would send'

complete -c korvane-vad -l json -d 'Print one JSON document on standard output'
complete -c korvane-vad -l device -x -d 'The controller to use when several are attached'
complete -c korvane-vad -s h -l help -d 'Print the usage, the options and the exit statuses'

complete -c korvane-vad -n '__fish_seen_subcommand_from version' -l wait -x -d 'Wait up to SECONDS for a controller'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -s y -l yes -d 'Update without asking for confirmation'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l no-wait -d 'Do not wait for the controller to come back'
complete -c korvane-vad -n '__fish_seen_subcommand_from update inspect' -F
