/*
 * Produces layout XML as text, either as a few hand-written samples that vary the forms of the
 * format or as one large regular window. Both use the same colour list and dimension helper. Image
 * entries name panel.png, so a loader that is to find the image needs it in its archive or cache.
 */
#include "support/gui/layout_samples.h"

namespace gui::test {

namespace {

// Five colours, with one written with a 0x prefix and one half transparent (128 of 255), so both
// spellings and a partial alpha occur.
const char* const kColors = R"(<colors><c rgb="FF0000" a="255"/><c rgb="0x00FF00" a="128"/><c rgb="0000FF" a="255"/><c rgb="112233" a="255"/><c rgb="445566" a="255"/></colors>)";

// Builds the dimension element with f fixed at 1 and r at 0. The numbers aren't checked, so
// negative ones would be written as they are.
std::string dimension(int x, int y, int w, int h) {
    return "<dimension><x>" + std::to_string(x) + "</x><y>" + std::to_string(y) + "</y><w>" + std::to_string(w) +
           "</w><h>" + std::to_string(h) + "</h><f>1</f><r>0</r></dimension>";
}

}  // namespace

std::vector<std::string> layoutSamples() {
    // The same five-colour list is put in both tabs of the third sample, under an element named g
    // instead of colors.
    const std::string tabColors =
        R"(<g><c rgb="1" a="1"/><c rgb="2" a="2"/><c rgb="3" a="3"/><c rgb="4" a="4"/><c rgb="5" a="5"/></g>)";
    // The first sample nests the common widgets in one container with most property forms. The
    // second covers adjust containers and scroll areas, with content of several types and with
    // none. The third is a tabbed area with two tabs. The fourth uses the short names l, w, t and
    // c, a comment, an entity and a character reference. The literals are raw, so their line
    // breaks become part of the XML, as in the text box's two lines; the odd spelling
    // srollbarwidth is the element name these samples use.
    return {
        R"(<?xml version="1.0" encoding="UTF-8"?>
<layout>
 <widget type="Container" caption=""><actionid>panel</actionid><visible>true</visible><opaque>true</opaque>)" +
            dimension(10, 20, 400, 300) + kColors + R"(
  <drawImage on="true"><l>8</l><t>8</t><cw>16</cw><ch>16</ch></drawImage>
  <Images><img name="panel.png"><x>1</x><y>2</y><flip>1</flip><c rgb="FFFFFF" a="200"/><sx>1.5</sx><sy>0.5</sy><angle>90</angle></img></Images>
  <font size="14" rowheight="20"><effect v="1" dx="2" dy="-1.5" argb="FF000000"/></font>
  <widgets>
   <widget type="Button" caption="OK"><actionid>ok</actionid><focusable>true</focusable><alignment h="3" v="4"/>)" +
            dimension(1, 2, 60, 20) + R"(</widget>
   <widget type="Label" caption="Name"><adjustalignment>true</adjustalignment><adjustveralignment>true</adjustveralignment></widget>
   <widget type="CheckBox" caption="Sound"><selected>true</selected></widget>
   <widget type="RadioButton" caption="A"><group max="2">g1</group><selected>true</selected></widget>
   <widget type="DropDown"><lists sel="1"><r>one</r><r>two</r></lists>)" +
            dimension(10, 20, 100, 200) + R"(
    <drawImage_title on="true"><a>1</a><b>2</b><c>3</c><d>4</d></drawImage_title></widget>
   <widget type="ListBox"><focusable>true</focusable><rowheight>22</rowheight><globalSpace>3</globalSpace>
    <alignment h="5" v="90"/><lists sel="1"><r>a</r><r>^3b</r><r>c</r></lists>
    <drawImage_client on="true"><a>1</a><b>2</b><c>3</c><d>4</d></drawImage_client></widget>
   <widget type="TextBox"><text>line one
line two</text><focusable>true</focusable>)" +
            dimension(0, 0, 150, 40) + R"(</widget>
   <widget type="TextField"><text>hello</text><focusable>true</focusable></widget>
  </widgets>
 </widget>
</layout>
)",
        R"(<layout><widget type="AdjustContainer"><columns>3</columns>
  <padding><l>4</l><r>6</r><t>5</t><b>7</b><h>2</h><v>3</v></padding>
  <widgets><widget type="Label" caption="1"/><widget type="Label" caption="2"/><widget type="Button" caption="3"/>
   <widget type="Container"><widgets><widget type="Label" caption="in"/></widgets></widget></widgets></widget>
 <widget type="ScrollArea"><srollbarwidth>9</srollbarwidth><v_policy>show_never</v_policy><h_policy>show_auto</h_policy>
  <content type="Container"><widgets><widget type="Label" caption="inside"/></widgets></content></widget>
 <widget type="ScrollArea"><srollbarwidth>4</srollbarwidth><content type="ListBox"><lists s="0"><r>x</r></lists></content></widget>
 <widget type="Button"><content type="AdjustContainer"><columns>1</columns></content></widget>
 <widget type="ScrollArea"><srollbarwidth>2</srollbarwidth></widget>
</layout>)",
        R"(<layout><widget type="TabBedArea"><actionid>tabs</actionid><maxtabheight>24</maxtabheight><selectedTab>1</selectedTab>
  <tabbeginposition>3</tabbeginposition><widgetposition>30</widgetposition>
  <colors><tabBedArea><c rgb="1" a="1"/><c rgb="2" a="2"/><c rgb="3" a="3"/><c rgb="4" a="4"/><c rgb="5" a="5"/></tabBedArea>
   <second><c rgb="6" a="1"/><c rgb="7" a="2"/><c rgb="8" a="3"/><c rgb="9" a="4"/><c rgb="A" a="5"/></second></colors>
  <tabs caption="First" width="60" index="0">)" +
            tabColors + R"(<widget type="Label" caption="p1"/></tabs>
  <tabs caption="Second" width="70" index="1">)" +
            tabColors + R"(<widget type="Button" caption="p2"/><widget type="Label" caption="p3"/></tabs>
  <Images><i n="panel.png"/><i n="panel.png"/><i n="panel.png"/></Images></widget></layout>)",
        R"(<!-- a comment --><l><w t="Button"/><w t="Label" c="a&amp;b &#x4E2D;"><content/><visible>true</visible></w>
 <w t="Slider"/><w t="Container"><widgets><w t="RadioButton" c="r"><group>g2</group></w></widgets></w></l>)",
    };
}

// Adds whole rows until the tally reaches count, so the result is rounded up: for 12 the tally
// goes 1, 6, 11, 16 and three rows are written. A count of 1 or less gives the outer container
// without rows.
std::string generatedLayout(int count) {
    // The row container and its four direct children.
    const int perRow = 5;
    std::string xml = "<layout>\n<widget type=\"AdjustContainer\" caption=\"\"><actionid>rows</actionid>"
                      "<visible>true</visible><columns>1</columns>\n<widgets>\n";
    // Starts at 1 for the outer adjust container.
    int made = 1;
    for (int row = 0; made < count; ++row) {
        // The row number goes into the ids row0, go0 and so on, so a test can find a given row or
        // button.
        const std::string r = std::to_string(row);
        xml += "<widget type=\"Container\" caption=\"\"><actionid>row" + r + "</actionid><visible>true</visible>" +
               dimension(0, 0, 400, 30) + kColors + "<widgets>\n";
        // The children stand side by side without overlap: x runs 4 to 84, 90 to 150, 160 to 220
        // and 230 to 390, within the row's width of 400.
        xml += "<widget type=\"Label\" caption=\"Row " + r + "\"><visible>true</visible>" + dimension(4, 4, 80, 20) +
               "</widget>\n";
        // The button is the only child with its own colours and an image entry.
        xml += "<widget type=\"Button\" caption=\"Go\"><actionid>go" + r + "</actionid><visible>true</visible>" +
               dimension(90, 4, 60, 20) + kColors +
               "<Images><i n=\"panel.png\"><x>0</x><y>0</y></i></Images>"
               "<drawImage on=\"true\"><l>8</l><t>8</t><cw>16</cw><ch>16</ch></drawImage></widget>\n";
        xml += "<widget type=\"CheckBox\" caption=\"On\"><visible>true</visible><selected>true</selected>" +
               dimension(160, 4, 60, 20) + "</widget>\n";
        // True for rows 9, 19, 29 and so on. Nine rows bring the tally to 46, so a layout needs a
        // count of at least 47 to hold a scroll area.
        if (row % 10 == 9) {
            xml += "<widget type=\"ScrollArea\"><srollbarwidth>6</srollbarwidth><visible>true</visible>" +
                   dimension(230, 4, 160, 60) +
                   "<content type=\"ListBox\"><visible>true</visible><lists s=\"0\"><r>one</r><r>two</r><r>three</r>"
                   "</lists></content></widget>\n";
        } else {
            xml += "<widget type=\"TextField\"><text>name " + r + "</text><visible>true</visible><focusable>true"
                   "</focusable>" + dimension(230, 4, 160, 20) + "</widget>\n";
        }
        xml += "</widgets></widget>\n";
        // The list box inside a scroll area isn't tallied, which is one reason the total is only
        // about count.
        made += perRow;
    }
    return xml + "</widgets></widget>\n</layout>\n";
}

}  // namespace gui::test
