# fish completion for korvane-vad: commands, options, BIN files, catalog files for catalog add,
# any file for --trace, and for --device the locations and serial numbers of the attached
# controllers.

function __korvane_vad_devices
    timeout 5 korvane-vad list 2>/dev/null | awk 'NR > 1 && $1 != "Dock" && $3 != "no" { print $1; if ($4 != "-") print $4 }'
end

# How many of CATALOG and FILE the command line of `catalog add` already has.
function __korvane_vad_catalog_add_positionals
    set -l words (commandline -opc)
    set -l count 0
    set -l seen_add 0
    set -l skip 0
    for word in $words[2..-1]
        if test $skip = 1
            set skip 0
        else if test $seen_add = 0
            contains -- $word add; and set seen_add 1
            contains -- $word --device --trace --catalog; and set skip 1
        else if contains -- $word --device --trace --catalog --firmware-version --url --notes --release-date --usb-id
            set skip 1
        else if not string match -q -- '-*' $word
            set count (math $count + 1)
        end
    end
    echo $count
end

set -l commands list version update inspect catalog doctor
complete -c korvane-vad -f
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the attached controllers'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a version -d 'Read and print the controller version'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a update -d 'Update the firmware with a signed BIN file'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a inspect -d 'Show what is in a BIN file'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a doctor -d 'Show what an update would meet on this machine'
complete -c korvane-vad -n "not __fish_seen_subcommand_from $commands" -a catalog -d 'List the firmware catalog and whether a dock has a newer firmware'
complete -c korvane-vad -n '__fish_seen_subcommand_from catalog; and not __fish_seen_subcommand_from add' -a add -d 'Add or replace the entry for a BIN file in a catalog file'

complete -c korvane-vad -l json -d 'Print one JSON document on standard output'
complete -c korvane-vad -l json-lines -d 'Print one JSON event per line on standard output'
complete -c korvane-vad -s v -l verbose -d 'Also show every protocol step on standard error'
complete -c korvane-vad -s q -l quiet -d 'Print nothing on standard error but errors'
complete -c korvane-vad -l device -x -a '(__korvane_vad_devices)' -d 'The controller to use'
complete -c korvane-vad -l trace -r -F -d 'Write every control transfer and dock arrival/removal to FILE'
complete -c korvane-vad -l trace-serial -d 'Keep the serial numbers in the --trace file'
complete -c korvane-vad -l catalog -x -d 'The firmware catalog to use (https:// or file://)'
complete -c korvane-vad -s V -l version -d 'Print the program, its version and build'
complete -c korvane-vad -s h -l help -d 'Print the usage'

complete -c korvane-vad -n '__fish_seen_subcommand_from version' -l wait -x -d 'Wait up to SECONDS for a controller'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -s y -l yes -d 'Do not ask for confirmation'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l no-wait -d 'Do not wait for the controller to come back'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l dry-run -d 'Show what an update would send; send nothing'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l all -d 'Update every attached controller at once'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l latest -d 'Update to the newest firmware in the catalog, if newer'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l allow-older -d 'With --latest: also go back to an older firmware'
complete -c korvane-vad -n '__fish_seen_subcommand_from update' -l reinstall -d 'With --latest: also install the version the dock runs'
complete -c korvane-vad -n '__fish_seen_subcommand_from update inspect; and not __fish_contains_opt latest' -k -a '(__fish_complete_suffix .bin)'

set -l catalog_add '__fish_seen_subcommand_from catalog; and __fish_seen_subcommand_from add'
complete -c korvane-vad -n $catalog_add -l firmware-version -x -d 'The firmware version, as the version read gives it'
complete -c korvane-vad -n $catalog_add -l url -x -d 'Where the file is published'
complete -c korvane-vad -n $catalog_add -l notes -x -d 'Release notes'
complete -c korvane-vad -n $catalog_add -l release-date -x -d 'YYYY-MM-DD (default: today)'
complete -c korvane-vad -n $catalog_add -l usb-id -x -d 'VID:PID the firmware is for'
complete -c korvane-vad -n "$catalog_add; and test (__korvane_vad_catalog_add_positionals) = 0" -F
complete -c korvane-vad -n "$catalog_add; and test (__korvane_vad_catalog_add_positionals) = 1" -k -a '(__fish_complete_suffix .bin)'
