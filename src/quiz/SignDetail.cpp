#include "quiz/SignDetail.h"

namespace {
void setText(const ll::Ref<ll::Text>& t, const std::string& s) {
    if (auto* p = t.get()) p->text = s;
}
}  // namespace

void SignDetail::Show(const std::string& sprite, const std::string& name,
                      const std::string& meaning, const std::string& action) {
    if (auto* p = picture.get()) p->sprite.name = sprite;
    setText(nameText, name);
    setText(meaningText, meaning);
    setText(actionText, action);
    object().setActive(true);
}

void SignDetail::close() {
    object().setActive(false);
}

void SignDetail::bind(ll::ClassBuilder<SignDetail>& b) {
    b.field("picture", &SignDetail::picture)
        .field("nameText", &SignDetail::nameText)
        .field("meaningText", &SignDetail::meaningText)
        .field("actionText", &SignDetail::actionText);
    b.op("close", &SignDetail::close);
}
