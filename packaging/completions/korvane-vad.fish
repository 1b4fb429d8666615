# fish completion for korvane-vad: commands, options, BIN files, and for --device the
# locations and serial numbers of the attached controllers.

function __korvane_vad_devices
    timeout 5 korvane-vad list 2>/dev/null | awk 'NR > 1 && $1 != "Dock" && $3 != "no" { print $1; if ($4 != "-") print $4 }'
end

set -l commands list version update inspect
complete -c korvane-vad -f
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the attached controllers'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a version -d 'Read and print the controller version'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a update -d 'Update the firmware with a signed BIN file'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a inspect -d 'Show what is in a BIN file'

complete -c korvane-vad -l json -d 'Print one JSON document on standard output'
complete -c korvane-vad -l json-lines -d 'Print one JSON event per line on standard output'
complete -c korvane-vad -s v -l verbose -d 'Also show every protocol step on standard error'
complete -c korvane-vad -s q -l quiet -d 'Print nothing on standard error but errors'
complete -c korvane-vad -l device -x -a '(__korvane_vad_devices)' -d 'The controller to use'
complete -c korvane-vad -s V -l version -d 'Print the program, its version and build'
complete -c korvane-vad -s h -l help -d 'Print the usage'

complete -c korvane-vad -n '__fish_seen_subcommand_from version' -l wait -x -d 'Wait up to SECONDS for a controller'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -s y -l yes -d 'Do not ask for confirmation'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l no-wait -d 'Do not wait for the controller to come back'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l dry-run -d 'Show what an update would send; send nothing'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l all -d 'Update every attached controller at once'
complete -c korvane-vad -n '__fish_seen_subcommand_from update inspect' -k -a '(__fish_complete_suffix .bin)'
