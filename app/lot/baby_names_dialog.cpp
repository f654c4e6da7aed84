/*
 * Runs a modal window that holds one small text editor per baby. Opening loads the script window,
 * shows one panel and fills the fields; keys, typed text and mouse events then change the focused
 * field's text, caret and anchor, and redraw() copies that state to the screen. Caret and anchor
 * are byte offsets into UTF-8 text, and the span between them is the selection. Closing clears the
 * fields, so the names have to be read before it.
 */
#include "app/lot/baby_names_dialog.hpp"

#include "app/widgets/utf8_steps.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx, so the mask 0xC0 leaves 0x80
// for them and another value for a first byte.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts first bytes only: the two bytes 0xC3 0xA9 make one character.
std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

} // namespace

bool BabyNamesDialog::open(ts2::ui::Screen& screen, int screenWidth, int screenHeight,
                           const std::vector<BabyName>& babies) {
    // Closing first keeps savedModal from recording this dialog's own old window as the one to
    // restore.
    if (window >= 0) close(screen);
    const int loaded = screen.loadScript(kScriptGroup, kScript, 0, 0, -1);
    if (loaded < 0) return false;
    window = loaded;
    savedModal = screen.modal;
    // Hides the thirteen ids 0xCDC2CAA4 to 0xCDC2CAB0, both name panels among them, so that only
    // the panel picked next is visible.
    for (std::uint32_t id = kFirstPanel; id < kFirstPanel + 13; ++id)
        screen.setVisible(screen.findChild(window, id), false);
    // An empty list also takes the single panel, and three or more babies take the twins panel.
    const int panel = screen.findChild(window, babies.size() <= 1 ? kSinglePanel : kTwinsPanel);
    screen.setVisible(panel, true);
    for (std::size_t i = 0; i < babies.size(); ++i) {
        NameField field;
        // Baby i has its text at id 1 + i and its two pictures at 26 + i and 42 + i, of which the
        // flag shows one. From the fifth baby on the field keeps window -1.
        if (i < 4 && panel >= 0) {
            field.window = screen.findChild(panel, static_cast<std::uint32_t>(1 + i));
            screen.setVisible(screen.findChild(panel, static_cast<std::uint32_t>(26 + i)), babies[i].flag);
            screen.setVisible(screen.findChild(panel, static_cast<std::uint32_t>(42 + i)), !babies[i].flag);
        }
        field.text = babies[i].name;
        // With the caret at the end and the anchor at 0 the whole proposed name is selected, so
        // the first typed character replaces it.
        field.caret = field.text.size();
        field.anchor = 0;
        screen.setCaption(field.window, field.text);
        fields.push_back(std::move(field));
    }
    const int width = panel >= 0 ? screen.width(panel) : screen.width(window);
    const int height = panel >= 0 ? screen.height(panel) : screen.height(window);
    // The window takes the panel's size before it is centred: a panel 300 wide on a screen 800
    // wide lands at x 250.
    screen.setSize(window, width, height);
    screen.setPosition(window, (screenWidth - width) / 2, (screenHeight - height) / 2);
    screen.bringToFront(window);
    screen.modal = window;
    setFocus(screen, 0);
    ts2::platform::startTextInput();
    return true;
}

void BabyNamesDialog::close(ts2::ui::Screen& screen) {
    if (window < 0) return;
    ts2::platform::stopTextInput();
    screen.destroyWindow(window);
    // Gives modality back to whatever window had it when open() ran.
    screen.modal = savedModal;
    window = -1;
    savedModal = -1;
    fields.clear();
    focused = 0;
    dragging = false;
}

bool BabyNamesDialog::isOkButton(const ts2::ui::Screen& screen, int w) const {
    return window >= 0 && w >= 0 && screen.isVisible(w) && screen.id(w) == kAccept;
}

std::vector<std::string> BabyNamesDialog::names() const {
    std::vector<std::string> out;
    for (const NameField& f : fields) out.push_back(f.text);
    return out;
}

BabyNamesDialog::NameField* BabyNamesDialog::focusedField() {
    // Null for an empty list and for a field that isn't shown, which makes key(), typeText() and
    // mouseMoved() do nothing.
    if (window < 0 || focused >= fields.size() || fields[focused].window < 0) return nullptr;
    return &fields[focused];
}

void BabyNamesDialog::redraw(ts2::ui::Screen& screen, std::size_t index) {
    if (index >= fields.size()) return;
    const NameField& f = fields[index];
    screen.setCaption(f.window, f.text);
    if (index == focused) {
        screen.setSelection(f.window, std::min(f.anchor, f.caret), std::max(f.anchor, f.caret));
        screen.setCaret(f.window, f.caret);
    } else {
        // A field without focus shows neither selection nor caret, though its own offsets are
        // kept.
        screen.setSelection(f.window, 0, 0);
        screen.setCaret(f.window, std::nullopt);
    }
}

void BabyNamesDialog::setFocus(ts2::ui::Screen& screen, std::uint64_t index) {
    focused = index;
    // Redraws all fields because the one that loses focus has to drop its caret too.
    for (std::size_t i = 0; i < fields.size(); ++i) redraw(screen, i);
}

bool BabyNamesDialog::deleteSelection(NameField& f) {
    // Backspace and Delete use this false to remove one character instead of a selection.
    if (f.anchor == f.caret) return false;
    const std::uint64_t low = std::min(f.anchor, f.caret), high = std::max(f.anchor, f.caret);
    f.text.erase(low, high - low);
    f.anchor = f.caret = low;
    return true;
}

void BabyNamesDialog::key(ts2::ui::Screen& screen, ts2::platform::Key k) {
    using ts2::platform::Key;
    NameField* f = focusedField();
    if (!f) return;
    switch (k) {
    case Key::Backspace:
        if (!deleteSelection(*f) && f->caret > 0) {
            const std::size_t start = utf8PreviousStart(f->text, f->caret);
            f->text.erase(start, f->caret - start);
            f->caret = f->anchor = start;
        }
        break;
    case Key::Delete:
        if (!deleteSelection(*f) && f->caret < f->text.size()) {
            const std::size_t end = utf8NextStart(f->text, f->caret);
            f->text.erase(f->caret, end - f->caret);
            f->anchor = f->caret;
        }
        break;
    case Key::Home: f->caret = f->anchor = 0; break;
    case Key::End: f->caret = f->anchor = f->text.size(); break;
    // Left and Right drop the selection and step one whole character from the caret, not from the
    // selection's edge.
    case Key::Left: f->caret = f->anchor = utf8PreviousStart(f->text, f->caret); break;
    case Key::Right: f->caret = f->anchor = utf8NextStart(f->text, f->caret); break;
    default: return;
    }
    redraw(screen, focused);
}

void BabyNamesDialog::typeText(ts2::ui::Screen& screen, const std::string& text) {
    NameField* f = focusedField();
    if (!f) return;
    deleteSelection(*f);
    // Counted after the selection is gone, so replaced text makes room: with 18 characters and 3
    // selected, 3 new ones fit and the rest of the input is dropped.
    std::size_t count = characterCount(f->text);
    for (std::size_t at = 0; at < text.size() && count < kMostCharacters;) {
        const std::size_t next = utf8NextStart(text, at);
        f->text.insert(f->caret, text, at, next - at);
        f->caret += next - at;
        at = next;
        ++count;
    }
    f->anchor = f->caret;
    redraw(screen, focused);
}

void BabyNamesDialog::mouseDown(ts2::ui::Screen& screen, int x, int y) {
    if (window < 0) return;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        NameField& f = fields[i];
        if (f.window < 0) continue;
        const auto [left, top] = screen.screenPosition(f.window);
        if (x < left || x >= left + screen.width(f.window) || y < top || y >= top + screen.height(f.window)) continue;
        // Caret and anchor meet at the click, so a drag starts with an empty selection; the clamp
        // keeps the offset inside the text.
        f.caret = f.anchor = std::min<std::uint64_t>(screen.caretIndexAt(f.window, x), f.text.size());
        dragging = true;
        setFocus(screen, i);
        return;
    }
}

void BabyNamesDialog::mouseMoved(ts2::ui::Screen& screen, int x) {
    NameField* f = focusedField();
    if (!dragging || !f) return;
    // Only the caret follows the pointer; the anchor stays where the button went down, and the
    // selection grows between them.
    f->caret = std::min<std::uint64_t>(screen.caretIndexAt(f->window, x), f->text.size());
    redraw(screen, focused);
}

} // namespace app
