<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>capturo::Application</name>
    <message numerus="yes">
        <source>Capturo&apos;s upload history is damaged and could not be moved aside. %n upload(s) were recovered from it, but changes are not saved until %1 is moved away.</source>
        <translation>
            <numerusform>Capturo&apos;s upload history is damaged and could not be moved aside. %n upload was recovered from it, but changes are not saved until %1 is moved away.</numerusform>
            <numerusform>Capturo&apos;s upload history is damaged and could not be moved aside. %n uploads were recovered from it, but changes are not saved until %1 is moved away.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Capturo&apos;s upload history was damaged. %n upload(s) were recovered from it; the damaged file was kept as %1.</source>
        <translation>
            <numerusform>Capturo&apos;s upload history was damaged. %n upload was recovered from it; the damaged file was kept as %1.</numerusform>
            <numerusform>Capturo&apos;s upload history was damaged. %n uploads were recovered from it; the damaged file was kept as %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n interrupted upload(s) could not be resumed because the images waiting to be uploaded are gone. Their links will not work; see Upload History.</source>
        <translation>
            <numerusform>%n interrupted upload could not be resumed because the image waiting to be uploaded is gone. Its link will not work; see Upload History.</numerusform>
            <numerusform>%n interrupted uploads could not be resumed because the images waiting to be uploaded are gone. Their links will not work; see Upload History.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Capturing in %n second(s)</source>
        <translation>
            <numerusform>Capturing in %n second</numerusform>
            <numerusform>Capturing in %n seconds</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Copied %n line(s) of text</source>
        <translation>
            <numerusform>Copied %n line of text</numerusform>
            <numerusform>Copied %n lines of text</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>(and %n more line(s))</source>
        <translation>
            <numerusform>(and %n more line)</numerusform>
            <numerusform>(and %n more lines)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>capturo::PortalScreenGrabber</name>
    <message numerus="yes">
        <source>The desktop&apos;s screenshot service did not answer within %n second(s).</source>
        <translation>
            <numerusform>The desktop&apos;s screenshot service did not answer within %n second.</numerusform>
            <numerusform>The desktop&apos;s screenshot service did not answer within %n seconds.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>capturo::TextRecognizer</name>
    <message numerus="yes">
        <source>Reading the text took longer than %n second(s), so Capturo stopped. Select a smaller area and try again.</source>
        <translation>
            <numerusform>Reading the text took longer than %n second, so Capturo stopped. Select a smaller area and try again.</numerusform>
            <numerusform>Reading the text took longer than %n seconds, so Capturo stopped. Select a smaller area and try again.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>capturo::UpdateChecker</name>
    <message numerus="yes">
        <source>it sent nothing for %n second(s)</source>
        <translation>
            <numerusform>it sent nothing for %n second</numerusform>
            <numerusform>it sent nothing for %n seconds</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>capturo::Updater</name>
    <message numerus="yes">
        <source>the update server sent nothing for %n second(s)</source>
        <translation>
            <numerusform>the update server sent nothing for %n second</numerusform>
            <numerusform>the update server sent nothing for %n seconds</numerusform>
        </translation>
    </message>
</context>
</TS>
