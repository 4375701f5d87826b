<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start in the system tray without opening a window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print information about the display system and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>show, capture, edit, history, import, settings or quit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture mode, for the capture command; image file, for the edit command.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing capture mode. Use region, screen, all-screens, window or last-region.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The delay must be a number of seconds from 0 to 60.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;. Run &quot;capturo --help&quot; for usage.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected argument &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--delay only applies to the capture command.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--action only applies to the capture command.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo captures, annotates and shares screenshots through Ostrane Stowbox and Tetherly.

Commands:
  show                 Open the Capturo window (default)
  capture &lt;mode&gt;       Take a screenshot. Modes: region, screen, all-screens, window, last-region
                       --action upload|save|copy|edit|text|pin overrides your after-capture actions
  edit [file]          Open an image in the editor (asks for one if no file is given)
  history              Open the upload history
  import [file]        Set up Capturo from a .capturo file (asks before changing anything)
  settings             Open the settings
  quit                 Quit the running instance

If Capturo is already running, the command is passed to it. On Wayland desktops, bind
&quot;capturo capture region&quot; to a keyboard shortcut in your desktop&apos;s settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What confirming the capture does: default (your after-capture actions), upload, save, copy, edit, text (copy the text in it) or pin (keep it on the screen).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown action &quot;%1&quot;. Use default, upload, save, copy, edit, text or pin.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait &lt;seconds&gt; before capturing, from 0 to 60; fractions such as 1.5 are allowed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown capture mode &quot;%1&quot;. Use region, screen, all-screens, window or last-region.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImageExport</name>
    <message>
        <source>Could not write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no image to save.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no file name to save the image as.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not create the folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no image to encode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not encode the image: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 images can be at most %2 pixels wide and high; this one is %3 × %4.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JPEG image (*.jpg *.jpeg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WebP image (*.webp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>your disk quota is used up</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetupFile</name>
    <message>
        <source>&quot;%1&quot; is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not valid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a valid address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; must start with https://.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;permissions&quot; must be a list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;permissions&quot; must be a list of names.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the access key may not upload.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a bucket with dots in its name can&apos;t use virtual-host addresses over https.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the section is not valid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not allowed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be opened: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This setup file is damaged: it has no valid version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This setup file was made for a newer version of Capturo. Update Capturo, then open the file again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tetherly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This setup file contains no settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing in this setup file can be used:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bucket</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Endpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Region</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access key ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secret access key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Public address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting uploads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload after capture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Short links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>API key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>API address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ID %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Virtual-host (bucket.endpoint)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path (endpoint/bucket)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This file is too large to be a Capturo setup file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This isn&apos;t a Capturo setup file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Update</name>
    <message>
        <source>The update information is not valid JSON.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update information has no valid version.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo</name>
    <message>
        <source>Capturo needs a graphical desktop session, but neither DISPLAY nor WAYLAND_DISPLAY is set.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo is already running but did not respond. If it is stuck, end it and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Region</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All screens</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last region</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After-capture actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload and copy link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file name was given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not a readable image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your desktop did not let Capturo change its startup entry.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This command is too long to hand over to the running Capturo. Use a shorter file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pin to the screen</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::Application</name>
    <message>
        <source>Not uploaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Capturing in %n second(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The screen could not be captured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow Screenshots</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your desktop isn&apos;t allowing Capturo to take screenshots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When your desktop asked whether Capturo may take screenshots, the answer was no (closing that question counts as no). It remembers the answer, so it now refuses without asking.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To allow it, run this in a terminal, then capture again:

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Or capture with your desktop&apos;s own screenshot tool for now.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the Desktop&apos;s Tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo could not open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif *.tiff);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo could not write its settings file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system keychain refused the key: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo was updated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You now have version %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up Ostrane Stowbox in Settings to upload. The image was copied to the clipboard instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add your Stowbox secret access key in Settings to upload. The image was copied to the clipboard instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Stowbox secret access key could not be read from the system keychain (%1). The image was copied to the clipboard instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is on the clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is ready.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no short link: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshot uploaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 The link on the clipboard will not work until it is uploaded; retry from Upload History.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted from Ostrane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image and its link are gone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo could not read its settings file cleanly: %1. A copy was kept as %2; settings that could not be read are back at their defaults.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo could not read its settings file cleanly: %1. It could not keep a copy of it either: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Capturo&apos;s upload history is damaged and could not be moved aside. %n upload(s) were recovered from it, but changes are not saved until %1 is moved away.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Capturo&apos;s upload history was damaged. %n upload(s) were recovered from it; the damaged file was kept as %1.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Upload history damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploads failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n interrupted upload(s) could not be resumed because the images waiting to be uploaded are gone. Their links will not work; see Upload History.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>You have the latest version of Capturo (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo %1 is available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to see what&apos;s new and update.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No text found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo found no text in the capture. The clipboard was left as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Copied %n line(s) of text</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>(and %n more line(s))</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Your desktop&apos;s question whether Capturo may take screenshots went unanswered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your desktop asked whether Capturo may take screenshots, and gave up waiting for an answer, so no screenshot was taken. If its question is still on the screen, it no longer counts: close it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To allow it, capture again and choose Allow, or run this in a terminal:

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for you to allow screenshots in the desktop&apos;s dialog…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Stowbox secret access key could not be read from the system keychain (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no such file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo may not read it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A capture is already in progress; finish or cancel it first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo could not import %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo is unsure of what it read; check the text before using it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It could not be recorded in the upload history. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload will be retried</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Capturo is trying again; the link on the clipboard works once the upload goes through.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Capturo is trying again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 The image is back on the clipboard in place of its link; retry from Upload History.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Its link will not work until it is uploaded; retry from Upload History.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::CaptureOverlay</name>
    <message>
        <source>Cancel (Esc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy, save or upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in the editor (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run your after-capture actions (Enter)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click a window to capture it  ·  Drag to select an area  ·  Esc to cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag to select an area  ·  Click a window or screen  ·  Esc to cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 × %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pin</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::DiagnosticsDialog</name>
    <message>
        <source>Capturo Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Log Folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::EditorWindow</name>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open Image…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Upload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload to Ostrane and copy the link (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run your after-capture actions and close (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete Annotation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;rop to Box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Actual Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Fit to Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied to the clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved as %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1[*] — Capturo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 × %2 px</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press Enter or double-click the box to crop; Esc to cancel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This screenshot has not been saved. Save it before closing?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save your changes to %1 before closing?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep This Image?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deliver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Pin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the picture on the screen above every window (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy &amp;Text</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::HistoryWindow</name>
    <message>
        <source>Upload History — Capturo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your uploads will appear here. Turn on uploading under Settings › General, and set up Stowbox and Tetherly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete from Ostrane…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploaded without a short link: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleted from Ostrane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 × %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could Not Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete this image from Stowbox and remove its short link %1? Anyone with the link will no longer see it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete this image from Stowbox? Anyone with the link will no longer see it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete from Ostrane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove this upload from the list? The image stays online; use Delete from Ostrane to take it down.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::HotkeyManager</name>
    <message>
        <source>This key cannot be used as a global hotkey.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another app already uses %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X11 refused the hotkey (error %1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::MainWindow</name>
    <message>
        <source>Capture, annotate and share through Ostrane.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Image…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annotate an image file in the editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 session · capture via %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>History…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your uploads and their links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::OnboardingWizard</name>
    <message>
        <source>Welcome to Capturo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture, annotate and share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo uploads your screenshots to Ostrane and copies a short link.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;Press &lt;b&gt;%1&lt;/b&gt; to capture a region, &lt;b&gt;%2&lt;/b&gt; for a window and &lt;b&gt;%3&lt;/b&gt; for the whole screen. Change the keys under Settings › Hotkeys.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;This desktop doesn&apos;t let apps register global hotkeys. Bind keys to these commands in your desktop&apos;s keyboard settings:&lt;/p&gt;&lt;pre&gt;%1 capture region
%1 capture window
%1 capture screen&lt;/pre&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;You can also capture from the tray icon menu or the Capturo window.&lt;/p&gt;&lt;p&gt;Drag to select an area, draw on it with the toolbar, then press &lt;b&gt;Enter&lt;/b&gt;.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;macOS needs your permission&lt;/b&gt; before Capturo can see other apps&apos; windows. Allow Capturo under System Settings › Privacy &amp;amp; Security › Screen Recording, then quit and reopen Capturo.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask for Permission</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect to Ostrane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A setup file from the Ostrane dashboard fills everything in for you.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;In the </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane dashboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, open &lt;b&gt;Stowbox&lt;/b&gt; or &lt;b&gt;Tetherly&lt;/b&gt; and download a setup file for Capturo. It ends in &lt;b&gt;.capturo&lt;/b&gt;. Then choose it here; you&apos;ll see what it sets up before anything is saved.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Setup File…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Advanced:&lt;/b&gt; to enter your bucket and keys yourself, or to skip uploading for now, choose &lt;b&gt;Next&lt;/b&gt;.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Stowbox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where your screenshots are uploaded. Leave it empty to only save and copy them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In the </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, turn on &lt;b&gt;Public access&lt;/b&gt; for a bucket, then create an access key under &lt;b&gt;Storage › Access keys&lt;/b&gt; limited to that bucket with &lt;b&gt;Write only&lt;/b&gt; permission.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bucket:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access key ID:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secret access key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Endpoint:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Region:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Optional, e.g. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom domain:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Tetherly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Short links for your uploads. Leave the key empty to share direct links.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create an API key under &lt;b&gt;Tetherly › API keys&lt;/b&gt; in the </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>API key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Domains</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A last few choices about how Capturo runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Capturo when you log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tetherly is set up. Next, add the Stowbox bucket your screenshots are uploaded to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox and Tetherly are set up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox is set up. Next, you can add Tetherly for short links.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Next to continue.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the API key first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key works.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Captures will be saved and copied to your clipboard. Set up uploading any time under Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Captures will be uploaded and their direct link copied to your clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Captures will be uploaded and a short link on %1 copied to your clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection test failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Some keys are taken by other apps.&lt;/b&gt; Capturo chose free ones instead; pick others here or later under Settings › Hotkeys.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Captures will be saved and copied to your clipboard until the storage settings work. Fix them any time under Settings.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::PinWindow</name>
    <message>
        <source>Drag to move, scroll to zoom, Ctrl+scroll to fade; Esc or a double click closes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy &amp;Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::PortalHotkeyManager</name>
    <message>
        <source>The desktop did not accept Capturo&apos;s shortcuts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The shortcut was declined in the desktop&apos;s dialog.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop did not bind this shortcut.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop ended Capturo&apos;s shortcuts.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::PortalScreenGrabber</name>
    <message>
        <source>The desktop&apos;s screenshot could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop&apos;s screenshot does not fit the screens.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop&apos;s screenshot service gave no image file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>The desktop&apos;s screenshot service did not answer within %n second(s).</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The desktop&apos;s screenshot service stopped before it answered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop&apos;s screenshot service refused the request: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen could not be captured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop&apos;s screenshot service could not take the screenshot.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::ReleaseNotesDocument</name>
    <message>
        <source>The release notes were cut short here. The release page has them in full.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::ScreenGrabber</name>
    <message>
        <source>Capturo cannot capture the screen in this session: the desktop offers no way to read it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo needs permission to record the screen. Allow it in System Settings › Privacy &amp; Security › Screen Recording, then quit and reopen Capturo.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen could not be captured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen could not be captured: this Wayland desktop shows X11 programs only black.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::SettingsDialog</name>
    <message>
        <source>Capturo Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tetherly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hotkeys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Setup File…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up Stowbox and Tetherly from a .capturo file made in the Ostrane dashboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Stowbox endpoint must be a URL such as </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The custom domain must be a URL such as </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Tetherly API URL must be a URL such as </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is used for both &quot;%2&quot; and &quot;%3&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a folder for saved screenshots.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check your settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start at Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save a copy of every screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%Y year, %m month, %d day, %H hour, %M minute, %S second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the editor first (the actions run when you click Done)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After capture:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload and copy the share link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy the image to the clipboard when not uploading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Capturo when you log in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This desktop does not offer global hotkeys to apps. Bind the commands below to keys in your desktop&apos;s keyboard settings instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your desktop manages Capturo&apos;s shortcuts. The keys below are suggestions: the desktop may ask you to confirm them, and you can change them later in its keyboard settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These keys work while any app is in front.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What Enter does after this hotkey. The after-capture actions are set under General.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;Method: %1&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save screenshots to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;The easiest way to set this up is a setup file: download one for Capturo in the &lt;a href=&quot;%1&quot;&gt;Ostrane dashboard&lt;/a&gt;, then click Import Setup File… below.&lt;/p&gt;&lt;p&gt;To enter the details by hand, turn on &quot;Public access&quot; for a bucket, then create an access key under &quot;Storage › Access keys&quot; limited to that bucket with &quot;Write only&quot; permission. See the &lt;a href=&quot;%2&quot;&gt;Stowbox docs&lt;/a&gt;.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Endpoint:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Region:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bucket:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Access key ID:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secret access key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Optional, e.g. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom domain:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder inside the bucket. %Y year, %m month, %d day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path (endpoint/bucket/file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Virtual-host (bucket.endpoint/file)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Addresses:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploads a small text file, opens it as a visitor would, then deletes it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to keep it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;The easiest way to set this up is a setup file: download one for Capturo in the &lt;a href=&quot;%1&quot;&gt;Ostrane dashboard&lt;/a&gt;, then click Import Setup File… below.&lt;/p&gt;&lt;p&gt;To enter the details by hand, create an API key under &quot;Tetherly › API keys&quot;. See the &lt;a href=&quot;%2&quot;&gt;Tetherly docs&lt;/a&gt;.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shorten share links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>API key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Short link domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>API URL:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The group in your Ostrane dashboard that new short links go in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Domains and Groups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checks the API key and lists the domains and groups it can use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading from the keychain…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system keychain could not be read: %1. Keys you enter may not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manage in the Ostrane dashboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the API key first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key works, but it has no domains yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key works. %1 and %2 available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 domains</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 groups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The language Copy Text reads. Install the package tesseract-ocr-&lt;language&gt; to add one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (not installed)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text language:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop uses: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;From a terminal or your desktop&apos;s shortcut settings:&lt;/p&gt;&lt;pre&gt;%1 capture region
%1 capture window
%1 capture screen
%1 capture all-screens
%1 capture last-region&lt;/pre&gt;&lt;p&gt;Add &lt;code&gt;--action upload&lt;/code&gt;, &lt;code&gt;save&lt;/code&gt;, &lt;code&gt;copy&lt;/code&gt;, &lt;code&gt;edit&lt;/code&gt;, &lt;code&gt;text&lt;/code&gt; or &lt;code&gt;pin&lt;/code&gt; to choose what Enter does.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::SettingsFileCheck</name>
    <message>
        <source>line %1 starts a section but does not end it with &quot;]&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 is not a &quot;name=value&quot; line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 opens a quote that it does not close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 is not UTF-8 text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too many earlier copies</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::SetupImportDialog</name>
    <message>
        <source>Import Setup File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Created %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo will change these settings. Anything not listed stays as it is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Not an Ostrane address.&lt;/b&gt; Your keys and screenshots would be sent to &lt;b&gt;%1&lt;/b&gt;, which is not part of %2. Only continue if you know and trust whoever gave you this file.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;Part of this file can&apos;t be used, so those settings stay as they are:&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After importing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;p&gt;Keys are saved in your system keychain, not in Capturo&apos;s settings file.&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply Anyway</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kept in the keychain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replaced (hidden)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::StorageClient</name>
    <message>
        <source>Could not reach Stowbox: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox rejected the secret access key. Check the secret, and that the region matches the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox does not know this access key ID. It may be revoked, expired or copied incompletely.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The access key may not write to this bucket. Use a key for this bucket with Write only or Read and write permission.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The bucket does not exist in this region.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox asked us to slow down.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox answered HTTP %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox: %1 (HTTP %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox answered with a redirect (HTTP %1); Capturo does not follow redirects with your credentials.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stowbox answered with a redirect (HTTP %1) to %2; Capturo does not follow redirects with your credentials.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The request to Stowbox was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it changed after it was checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image waiting to be uploaded could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing accepts connections at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the address %1 was not found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it did not answer in time (%1 s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the connection was closed before it answered.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::StorageTest</name>
    <message>
        <source>Fill in the endpoint, region, bucket and both keys first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading a test file…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploaded. Opening it as a visitor would…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Everything works: uploads succeed and links like %1 are public.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>different content</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploads work, but %1 did not return the file (%2). Check the custom domain, or leave it empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploads work, and files are public at %1. That address is used as the custom domain.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploads work, but the file is not public (%1). Turn on Public access for the bucket in the Ostrane dashboard, or links will not open for others.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This key may only upload, so the test file %1 stays in the bucket.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The test file %1 could not be deleted: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::TetherlyClient</name>
    <message>
        <source>Could not reach Ostrane Tetherly: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Tetherly rejected the API key. It may be missing, mistyped or revoked.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Tetherly is rate limiting this key (600 requests a minute).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Tetherly answered HTTP %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Tetherly: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Tetherly answered with a redirect (HTTP %1); Capturo does not follow redirects with your API key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Tetherly answered with a redirect (HTTP %1) to %2; Capturo does not follow redirects with your API key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ostrane Tetherly sent an answer longer than %1 KiB.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::TextRecognizer</name>
    <message>
        <source>Capturo cannot read text: the Tesseract library is not installed. Install the package %1 and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo cannot read text: the installed Tesseract library is incomplete.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the text was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Reading the text took longer than %n second(s), so Capturo stopped. Select a smaller area and try again.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not the name of a text language.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo cannot read text in %1: its language data is not installed. Install the package %2 and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo could not load the language data for %1 from %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo could not read the text of the picture.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::TrayIcon</name>
    <message>
        <source>Open Image in Editor…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Capturo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Capturo</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::UpdateChecker</name>
    <message>
        <source>This copy of Capturo was built without an update address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server answered HTTP %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not check for updates: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server did not send the update information in time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>it sent nothing for %n second(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The update information is larger than %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server %1 could not be reached (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server broke off its answer (%1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::UpdateDialog</name>
    <message>
        <source>Capturo Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Capturo %1 is available&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have version %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Released %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No release notes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Install and Restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Download Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading… %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installing…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::Updater</name>
    <message>
        <source>There is no download of this version for your system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write the download: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download is larger than expected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The download is damaged (its checksum does not match). Try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file has the wrong size.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file&apos;s checksum does not match.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing has been downloaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This update method needs macOS.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This copy of Capturo cannot update itself. Download the new version from the release page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not replace %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capturo was updated, but could not be started again. Start it yourself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is full.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>the update server sent nothing for %n second(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The download ended after %1 of %2 bytes. Try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write next to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::UploadManager</name>
    <message>
        <source>The Stowbox secret access key is missing. Add it in Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The short link changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No short link (%1); this is the direct link.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image waiting to be uploaded is gone, so it cannot be uploaded again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up Stowbox in Settings to delete uploads.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This Stowbox access key may only upload, so Capturo can&apos;t delete the image. Delete it in the Ostrane dashboard, or use a key with delete permission.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add your Tetherly API key in Settings to delete the short link.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Tetherly API key is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image waiting to be uploaded could not be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>capturo::annotate::AnnotationToolbar</name>
    <message>
        <source>Colour and size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filled shapes and text labels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orange</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Purple</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other colour…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Annotation Colour</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
