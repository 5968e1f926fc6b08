#pragma once
// The service agreement: the text of "qdsdk.bundle/ruleContent.txt", read each time the panel is
// made, in a scrolling text view. The panel that opens it hands itself over, and back puts that
// same panel (with its inputs as they were) in this one's place. A missing or damaged file leaves
// the text empty. Main thread only.

#include <memory>

#include "sdk/panels/QDPanel.h"

class ScrollView;
class TextView;

namespace sdk {

class QDServiceRuleUIView : public QDPanel {
public:
    static std::shared_ptr<QDServiceRuleUIView> create(const std::shared_ptr<PanelContext>& context);
    ~QDServiceRuleUIView() override;

    // The sender is the panel to return to.
    void handOver(const HandOver& handOver) override { previous_ = handOver.sender; }
    void backToPreviousView();

    QDPanel* previousUIView() const { return previous_.get(); }
    TextView& textView() { return *text_; }
    View& backArea() { return *back_; }

private:
    explicit QDServiceRuleUIView(const std::shared_ptr<PanelContext>& context);
    void build();

    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<View> back_;
    std::shared_ptr<TextView> text_;
    std::shared_ptr<QDPanel> previous_;
};

}  // namespace sdk
