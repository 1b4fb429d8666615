<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>Application name</source>
        <translation>Nom de l&apos;application</translation>
    </message>
    <message>
        <source>Application version</source>
        <translation>Version de l&apos;application</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Application version:</source>
        <translation>Version de l&apos;application&#xa0;:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version&#xa0;:</translation>
    </message>
    <message>
        <source>Credits</source>
        <translation>Crédits</translation>
    </message>
    <message>
        <source>Korvane Dock VAD Firmware Updater

This utility updates the VAD firmware of Korvane docks.

Written by the Korvane firmware tools team.
Version date: %1

%2</source>
        <translation>Korvane Dock VAD Firmware Updater

Cet utilitaire met à jour le micrologiciel VAD des stations d’accueil Korvane.

Écrit par l’équipe des outils de micrologiciel de Korvane.
Date de version&#xa0;: %1

%2</translation>
    </message>
    <message>
        <source>Copyright © 2025 Korvane. All rights reserved.</source>
        <translation>Copyright © 2025 Korvane. Tous droits réservés.</translation>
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
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Don&apos;t Quit</source>
        <translation>Ne pas quitter</translation>
    </message>
    <message>
        <source>Quit confirmation</source>
        <translation>Confirmer la fermeture</translation>
    </message>
    <message>
        <source>Firmware update did not finish.
Do you really want to quit?</source>
        <translation>La mise à jour du micrologiciel n’est pas terminée.
Voulez-vous vraiment quitter&#xa0;?</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>À &amp;propos de %1</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Rechercher des &amp;mises à jour...</translation>
    </message>
</context>
<context>
    <name>DockChooser</name>
    <message>
        <source>Dock</source>
        <translation>Station d’accueil</translation>
    </message>
    <message>
        <source>Dock:</source>
        <translation>Station d’accueil :</translation>
    </message>
    <message>
        <source>Dock: %1 (%2)</source>
        <translation>Station d’accueil&#xa0;: %1 (%2)</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Emplacement</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Numéro de série</translation>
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
        <translation>Progression de la mise à jour</translation>
    </message>
    <message>
        <source>Updating the dock&apos;s firmware. Do not disconnect the dock or power off your computer until the update has finished.</source>
        <translation>Mise à jour du micrologiciel de la station d’accueil. Ne débranchez pas la station et n’éteignez pas l’ordinateur avant la fin de la mise à jour.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Preparing update...</source>
        <translation>Préparation de la mise à jour…</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Interrompre</translation>
    </message>
    <message>
        <source>Offers to quit the application; the update itself is not stopped</source>
        <translation>Propose de quitter l’application&#xa0;; la mise à jour elle-même n’est pas arrêtée</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>&amp;Interrompre</translation>
    </message>
</context>
<context>
    <name>ProgressWindow</name>
    <message>
        <source>Updating dock firmware</source>
        <translation>Mise à jour du micrologiciel de la station</translation>
    </message>
    <message>
        <source>Update progress</source>
        <translation>Progression de la mise à jour</translation>
    </message>
    <message>
        <source>NUMBER_LOCALE</source>
        <comment>The locale whose decimal separator the status line uses, e.g. de_DE</comment>
        <translation>fr_FR</translation>
    </message>
    <message>
        <source>Finalizing update...</source>
        <translation>Finalisation de la mise à jour…</translation>
    </message>
    <message>
        <source>Stopping after the current step (at most %1 s)…</source>
        <translation>Arrêt après l’étape en cours (au plus %1&#xa0;s)…</translation>
    </message>
    <message>
        <source>Updating firmware from version: %1 (%2%)</source>
        <translation>Mise à jour du micrologiciel depuis la version&#xa0;: %1 (%2&#xa0;%)</translation>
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
        <translation>Réussite</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirmer</translation>
    </message>
    <message>
        <source>Firmware update successful!</source>
        <translation>Mise à jour du micrologiciel réussie&#xa0;!</translation>
    </message>
    <message>
        <source>New firmware installed.
Please power cycle your dock to apply the update.</source>
        <translation>Nouveau micrologiciel installé.
Débranchez puis rebranchez l’alimentation de la station pour appliquer la mise à jour.</translation>
    </message>
</context>
<context>
    <name>UpdateCheckDialog</name>
    <message>
        <source>Check for Updates</source>
        <translation>Rechercher des mises à jour</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Notes de version</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progression du téléchargement</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Checking the firmware catalog...</source>
        <translation>Consultation du catalogue de firmwares...</translation>
    </message>
    <message>
        <source>Your dock: version %1</source>
        <translation>Votre dock : version %1</translation>
    </message>
    <message>
        <source>Your dock: its version cannot be read now (no dock, or it is busy).</source>
        <translation>Votre dock : sa version ne peut pas être lue pour le moment (aucun dock, ou il est occupé).</translation>
    </message>
    <message>
        <source>Newest firmware in the catalog: version %1, released %2</source>
        <translation>Firmware la plus récente du catalogue : version %1, publiée le %2</translation>
    </message>
    <message>
        <source>Download it, then press Next to install it.</source>
        <translation>Téléchargez-la, puis cliquez sur « Suivant » pour l’installer.</translation>
    </message>
    <message>
        <source>Your dock already runs this firmware or a newer one.</source>
        <translation>Votre dock a déjà ce firmware ou un plus récent.</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Téléchargement en cours...</translation>
    </message>
</context>
<context>
    <name>UpdateTexts</name>
    <message>
        <source>No BIN file selected.</source>
        <translation>Aucun fichier BIN sélectionné.</translation>
    </message>
    <message>
        <source>Please choose a BIN file before clicking Next.</source>
        <translation>Veuillez choisir un fichier BIN avant de cliquer sur Suivant.</translation>
    </message>
    <message>
        <source>Failed to load BIN file.</source>
        <translation>Impossible de charger le fichier BIN.</translation>
    </message>
    <message>
        <source>Cannot load the selected BIN file. Please choose a different file and try again.</source>
        <translation>Le fichier BIN sélectionné ne peut pas être chargé. Veuillez choisir un autre fichier et réessayer.</translation>
    </message>
    <message>
        <source>No dock detected.</source>
        <translation>Aucune station d’accueil détectée.</translation>
    </message>
    <message>
        <source>No dock is connected.
Check your connection and try again.</source>
        <translation>Aucune station d’accueil n’est connectée.
Vérifiez la connexion et réessayez.</translation>
    </message>
    <message>
        <source>Failed to read device version.</source>
        <translation>Impossible de lire la version de l’appareil.</translation>
    </message>
    <message>
        <source>Firmware update failed</source>
        <translation>Échec de la mise à jour du micrologiciel</translation>
    </message>
    <message>
        <source>Failed to flash VAD firmware. Please try again.</source>
        <translation>Impossible d’écrire le micrologiciel VAD. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Current version: %1.</source>
        <translation>Version actuelle&#xa0;: %1.</translation>
    </message>
    <message>
        <source>The dock cannot be opened.</source>
        <translation>La station d’accueil ne peut pas être ouverte.</translation>
    </message>
    <message>
        <source>The dock is busy.</source>
        <translation>La station d’accueil est occupée.</translation>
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
        <translation>Choisissez l’image du micrologiciel (fichier BIN) pour la station d’accueil, puis appuyez sur Suivant.</translation>
    </message>
    <message>
        <source>BIN file:</source>
        <translation>Fichier BIN&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;BIN file:</source>
        <translation>Fichier &amp;BIN&#xa0;:</translation>
    </message>
    <message>
        <source>BIN file path</source>
        <translation>Chemin du fichier BIN</translation>
    </message>
    <message>
        <source>/path/to/firmware.bin</source>
        <translation>/chemin/vers/micrologiciel.bin</translation>
    </message>
    <message>
        <source>Browse for a BIN file</source>
        <translation>Rechercher un fichier BIN</translation>
    </message>
    <message>
        <source>B&amp;rowse…</source>
        <translation>&amp;Parcourir…</translation>
    </message>
    <message>
        <source>Get version</source>
        <translation>Lire la version</translation>
    </message>
    <message>
        <source>Reads and shows the dock controller&apos;s firmware version</source>
        <translation>Lit et affiche la version du micrologiciel du contrôleur de la station</translation>
    </message>
    <message>
        <source>Get &amp;Version</source>
        <translation>Lire la &amp;version</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Installs the chosen BIN file on the dock</source>
        <translation>Installe le fichier BIN choisi sur la station d’accueil</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>&amp;Suivant</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Barre de menus</translation>
    </message>
    <message>
        <source>Choose a BIN file to update.</source>
        <translation>Choisissez un fichier BIN pour la mise à jour.</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>BIN files (*.bin)</source>
        <translation>Fichiers BIN (*.bin)</translation>
    </message>
    <message>
        <source>Clear the path</source>
        <translation>Effacer le chemin</translation>
    </message>
</context>
</TS>
