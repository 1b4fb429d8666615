<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Application name</source>
        <translation>Name der Anwendung</translation>
    </message>
    <message>
        <source>Application version</source>
        <translation>Version der Anwendung</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Application version:</source>
        <translation>Version der Anwendung:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>Mitwirkende</translation>
    </message>
    <message>
        <source>Korvane Dock VAD Firmware Updater

This utility updates the VAD firmware of Korvane docks.

Written by the Korvane firmware tools team.
Version date: %1

%2</source>
        <translation>Korvane Dock VAD Firmware Updater

Dieses Programm aktualisiert die VAD-Firmware von Korvane-Docks.

Geschrieben vom Korvane-Team für Firmware-Werkzeuge.
Versionsdatum: %1

%2</translation>
    </message>
    <message>
        <source>Copyright © 2025 Korvane. All rights reserved.</source>
        <translation>Copyright © 2025 Korvane. Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>Alerts</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Don&apos;t Quit</source>
        <translation>Nicht beenden</translation>
    </message>
    <message>
        <source>Quit confirmation</source>
        <translation>Beenden bestätigen</translation>
    </message>
    <message>
        <source>Firmware update did not finish.
Do you really want to quit?</source>
        <translation>Die Firmware-Aktualisierung ist nicht abgeschlossen.
Wollen Sie das Programm wirklich beenden?</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>&amp;Über %1</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Nach &amp;Updates suchen...</translation>
    </message>
</context>
<context>
    <name>DockChooser</name>
    <message>
        <source>Dock</source>
        <translation>Dock</translation>
    </message>
    <message>
        <source>Dock:</source>
        <translation>Dock:</translation>
    </message>
    <message>
        <source>Dock: %1 (%2)</source>
        <translation>Dock: %1 (%2)</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Anschluss</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>ProgressViewController</name>
    <message>
        <source>Update progress</source>
        <translation>Fortschritt der Aktualisierung</translation>
    </message>
    <message>
        <source>Updating the dock&apos;s firmware. Do not disconnect the dock or power off your computer until the update has finished.</source>
        <translation>Die Firmware des Docks wird aktualisiert. Trennen Sie das Dock nicht und schalten Sie den Computer nicht aus, bis die Aktualisierung abgeschlossen ist.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Preparing update...</source>
        <translation>Aktualisierung wird vorbereitet …</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Offers to quit the application; the update itself is not stopped</source>
        <translation>Bietet an, das Programm zu beenden; die Aktualisierung selbst wird nicht angehalten</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>ProgressWindow</name>
    <message>
        <source>Updating dock firmware</source>
        <translation>Dock-Firmware wird aktualisiert</translation>
    </message>
    <message>
        <source>Update progress</source>
        <translation>Fortschritt der Aktualisierung</translation>
    </message>
    <message>
        <source>NUMBER_LOCALE</source>
        <comment>The locale whose decimal separator the status line uses, e.g. de_DE</comment>
        <translation>de_DE</translation>
    </message>
    <message>
        <source>Finalizing update...</source>
        <translation>Aktualisierung wird abgeschlossen …</translation>
    </message>
    <message>
        <source>Stopping after the current step (at most %1 s)…</source>
        <translation>Wird nach dem laufenden Schritt beendet (höchstens %1&#xa0;s) …</translation>
    </message>
    <message>
        <source>Updating firmware from version: %1 (%2%)</source>
        <translation>Firmware wird aktualisiert, bisherige Version: %1 (%2&#xa0;%)</translation>
    </message>
    <message>
        <source>%p%</source>
        <comment>The progress bar&apos;s text: %p is the whole percent; write the sign as the status line</comment>
        <translation>%p&#xa0;%</translation>
    </message>
</context>
<context>
    <name>SuccessDialog</name>
    <message>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Firmware update successful!</source>
        <translation>Firmware erfolgreich aktualisiert!</translation>
    </message>
    <message>
        <source>New firmware installed.
Please power cycle your dock to apply the update.</source>
        <translation>Die neue Firmware ist installiert.
Trennen Sie das Dock kurz vom Strom, damit die Aktualisierung wirksam wird.</translation>
    </message>
</context>
<context>
    <name>UpdateCheckDialog</name>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Versionshinweise</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Fortschritt des Downloads</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Checking the firmware catalog...</source>
        <translation>Der Firmware-Katalog wird abgefragt...</translation>
    </message>
    <message>
        <source>Your dock: version %1</source>
        <translation>Ihr Dock: Version %1</translation>
    </message>
    <message>
        <source>Your dock: its version cannot be read now (no dock, or it is busy).</source>
        <translation>Ihr Dock: Die Version kann gerade nicht gelesen werden (kein Dock angeschlossen oder es ist belegt).</translation>
    </message>
    <message>
        <source>Newest firmware in the catalog: version %1, released %2</source>
        <translation>Neueste Firmware im Katalog: Version %1, veröffentlicht am %2</translation>
    </message>
    <message>
        <source>Download it, then press Next to install it.</source>
        <translation>Laden Sie sie herunter und klicken Sie dann auf „Weiter“, um sie zu installieren.</translation>
    </message>
    <message>
        <source>Your dock already runs this firmware or a newer one.</source>
        <translation>Ihr Dock hat bereits diese oder eine neuere Firmware.</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
</context>
<context>
    <name>UpdateTexts</name>
    <message>
        <source>No BIN file selected.</source>
        <translation>Keine BIN-Datei ausgewählt.</translation>
    </message>
    <message>
        <source>Please choose a BIN file before clicking Next.</source>
        <translation>Bitte wählen Sie eine BIN-Datei, bevor Sie auf „Weiter“ klicken.</translation>
    </message>
    <message>
        <source>Failed to load BIN file.</source>
        <translation>BIN-Datei konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Cannot load the selected BIN file. Please choose a different file and try again.</source>
        <translation>Die gewählte BIN-Datei kann nicht geladen werden. Bitte wählen Sie eine andere Datei und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>No dock detected.</source>
        <translation>Kein Dock erkannt.</translation>
    </message>
    <message>
        <source>No dock is connected.
Check your connection and try again.</source>
        <translation>Es ist kein Dock angeschlossen.
Prüfen Sie die Verbindung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Failed to read device version.</source>
        <translation>Die Version des Geräts konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Firmware update failed</source>
        <translation>Firmware-Aktualisierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to flash VAD firmware. Please try again.</source>
        <translation>Die VAD-Firmware konnte nicht geschrieben werden. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Current version: %1.</source>
        <translation>Aktuelle Version: %1.</translation>
    </message>
    <message>
        <source>The dock cannot be opened.</source>
        <translation>Das Dock kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The dock is busy.</source>
        <translation>Das Dock ist belegt.</translation>
    </message>
</context>
<context>
    <name>ViewController</name>
    <message>
        <source>Korvane VAD Firmware Updater</source>
        <translation>Korvane VAD Firmware Updater</translation>
    </message>
    <message>
        <source>Choose the firmware image (BIN file) for the dock, then press Next.</source>
        <translation>Wählen Sie das Firmware-Abbild (BIN-Datei) für das Dock und klicken Sie dann auf „Weiter“.</translation>
    </message>
    <message>
        <source>BIN file:</source>
        <translation>BIN-Datei:</translation>
    </message>
    <message>
        <source>&amp;BIN file:</source>
        <translation>&amp;BIN-Datei:</translation>
    </message>
    <message>
        <source>BIN file path</source>
        <translation>Pfad der BIN-Datei</translation>
    </message>
    <message>
        <source>/path/to/firmware.bin</source>
        <translation>/Pfad/zur/firmware.bin</translation>
    </message>
    <message>
        <source>Browse for a BIN file</source>
        <translation>Nach einer BIN-Datei suchen</translation>
    </message>
    <message>
        <source>B&amp;rowse…</source>
        <translation>Du&amp;rchsuchen …</translation>
    </message>
    <message>
        <source>Get version</source>
        <translation>Version abfragen</translation>
    </message>
    <message>
        <source>Reads and shows the dock controller&apos;s firmware version</source>
        <translation>Liest die Firmware-Version des Dock-Controllers und zeigt sie an</translation>
    </message>
    <message>
        <source>Get &amp;Version</source>
        <translation>&amp;Version abfragen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>B&amp;eenden</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Installs the chosen BIN file on the dock</source>
        <translation>Installiert die gewählte BIN-Datei auf dem Dock</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>&amp;Weiter</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Menüleiste</translation>
    </message>
    <message>
        <source>Choose a BIN file to update.</source>
        <translation>Wählen Sie eine BIN-Datei für die Aktualisierung.</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>BIN files (*.bin)</source>
        <translation>BIN-Dateien (*.bin)</translation>
    </message>
    <message>
        <source>Clear the path</source>
        <translation>Pfad löschen</translation>
    </message>
</context>
</TS>
