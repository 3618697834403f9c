// A textual dump of UI trees for tests and debugging.
#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/ui/ui.h"

namespace engine::ui {

namespace {

std::string Number(float v) {
    // Only NaN differs from itself. Finite values are rounded to two decimals so that tiny layout
    // differences do not change a dump: 12.346 becomes 12.35.
    if (!std::isfinite(v)) return v != v ? "nan" : (v > 0 ? "inf" : "-inf");
    float r = std::round(v * 100.0f) / 100.0f;
    if (r == 0) r = 0;  // no "-0"
    return FloatToString(r);
}

std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // The cast matters where char is signed: bytes of 0x80 and above would be negative
                // and pass for control characters. With it, UTF-8 text goes through unchanged,
                // while a tab becomes \x09.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// The class name of a component without its namespaces.
std::string TypeName(const Component& c) {
    const char* mangled = typeid(c).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

void DumpObject(const GameObject& o, int depth, const DumpOptions& options, std::string& out) {
    if (!options.includeInactive && !o.activeSelf()) return;
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += o.name.empty() ? "(unnamed)" : o.name;
    if (!o.activeSelf()) out += " [inactive]";
    std::string types;
    std::string details;
    RectTransform* rt = nullptr;
    for (const auto& cp : o.components()) {
        const Component* c = cp.get();
        if (auto* r = dynamic_cast<const RectTransform*>(c)) {
            rt = const_cast<RectTransform*>(r);
            continue;
        }
        if (!c->gameObject()) continue;
        if (!types.empty()) types += ", ";
        types += TypeName(*c);
        if (!c->enabled()) types += " off";
        if (auto* t = dynamic_cast<const Text*>(c)) details += " text=" + Quote(t->text());
        if (auto* f = dynamic_cast<const InputField*>(c)) details += " input=" + Quote(f->text());
        if (auto* s = dynamic_cast<const Slider*>(c)) details += " value=" + Number(s->value());
        if (auto* i = dynamic_cast<const Image*>(c)) {
            if (i->sprite)
                details += " sprite=" + Quote(i->sprite.name.empty() ? "(texture)" : i->sprite.name);
            if (i->type == ImageType::Filled) details += " fill=" + Number(i->fillAmount());
        }
        if (auto* s = dynamic_cast<const Selectable*>(c); s && !s->interactable())
            details += " interactable=false";
    }
    if (!types.empty()) out += " (" + types + ")";
    if (rt && options.rects) {
        Rect r = rt->CanvasRect();
        out += " rect=(" + Number(r.x) + "," + Number(r.y) + " " + Number(r.width) + "x" + Number(r.height) +
               ")";
    }
    out += details;
    out += '\n';
    for (const Transform* child : o.transform().Children())
        DumpObject(*child->gameObject(), depth + 1, options, out);
}

}  // namespace

std::string DumpTree(const GameObject& root, const DumpOptions& options) {
    std::string out;
    DumpObject(root, 0, options, out);
    return out;
}

std::string DumpUi(World& world, const DumpOptions& options) {
    // Brings layout and rectangles up to date before anything is printed. DumpTree does not do
    // this, so a caller that uses it directly has to see to it.
    Canvas::UpdateAll(world);
    std::string out;
    for (Canvas* c : Canvas::RootCanvases(world)) out += DumpTree(*c->gameObject(), options);
    return out;
}

}  // namespace engine::ui
