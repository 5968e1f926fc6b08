/*
 * A leaf widget that leaves one text per draw in a recording graphics, so tests can see which
 * widgets were drawn and in what order.
 */
#include "support/gui/probe_widget.h"

#include "gui/exception.h"
#include "support/gui/recording_graphics.h"

namespace gui::test {

ProbeWidget::ProbeWidget(const std::string& id, Rectangle dimension) {
    setId(id);
    setWidgetType("Probe");
    setDimension(dimension);
}

void ProbeWidget::draw(Graphics* graphics) {
    if (throwOnDraw) throw Exception("probe draw failed", "?", "tests/support/gui/probe_widget", __LINE__);
    // Null for another kind of Graphics, and then nothing happens.
    auto* recording = dynamic_cast<RecordingGraphics*>(graphics);
    if (recording != nullptr && recording->recording) recording->record("draw " + getId());
}

}  // namespace gui::test
