/*
 * Builds a small view that shows a random code and replaces it when tapped. The factory lays out
 * the label and picture, attaches the tap and draws the first code; later taps take the same path,
 * from the random source through the alphabet into the label.
 */
#include "sdk/panels/QDValidateCodeUIView.h"

#include <cstring>

#include "sdk/panels/SdkResources.h"

namespace sdk {

std::shared_ptr<QDValidateCodeUIView> QDValidateCodeUIView::create(bool tablet, SdkResources& resources,
                                                                   Random random) {
    const float codeWidth = tablet ? 70 : 50, side = tablet ? 30 : 20;
    std::shared_ptr<QDValidateCodeUIView> v(
        new QDValidateCodeUIView({0, 0, codeWidth + side, side}, std::move(random)));
    v->label_ = std::make_shared<Label>(Rect{0, 0, codeWidth, side});
    v->label_->setTextColor(Color::rgb(255, 102, 0));
    v->label_->setAlignment(TextAlignment::kCenter);
    v->label_->setFontSize(tablet ? 22 : 17);
    v->label_->setUserInteractionEnabled(false);
    v->addSubview(v->label_);
    auto refresh =
        std::make_shared<ImageView>(Rect{codeWidth, 0, side, side}, resources.image("refresh_65.png"));
    refresh->setContentMode(ContentMode::kScaleAspectFit);
    refresh->setUserInteractionEnabled(false);
    v->addSubview(refresh);
    // Weak, because the view owns the recognizer and a strong capture would keep the view alive
    // through itself.
    std::weak_ptr<QDValidateCodeUIView> weak = v;
    v->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak] {
        if (auto self = weak.lock()) self->changeValidateCode();
    }));
    v->changeValidateCode();
    return v;
}

std::string QDValidateCodeUIView::getRandomCode() {
    const size_t n = std::strlen(kValidateCodeAlphabet);
    std::string code;
    // The remainder keeps the index inside the alphabet: 58 % 56 = 2 gives "C".
    for (int i = 0; i < 4; ++i) code += kValidateCodeAlphabet[random_() % n];
    return code;
}

void QDValidateCodeUIView::changeValidateCode() {
    label_->setText(getRandomCode());
}

}  // namespace sdk
