1
update
--yes
update-0200.bin
