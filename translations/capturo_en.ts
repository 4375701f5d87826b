<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>capturo::Application</name>
    <message numerus="yes">
        <source>Capturing in %n second(s)</source>
        <translation>
            <numerusform>Capturing in %n second</numerusform>
            <numerusform>Capturing in %n seconds</numerusform>
        </translation>
    </message>
</context>
</TS>
