/*
 * Expands localisation tokens by mutual recursion. TranslateText walks a text from left to right,
 * copies plain runs and tags, and hands each "$" to ParseLocToken, which finds the token's end and
 * passes the body to TranslateKey or ExpandParameter. Both can come back to TranslateText, for a
 * localised string or for a parameter's value. Output goes into a buffer passed down the
 * recursion, so a key that fails deep inside can empty what outer levels wrote. The parameters are
 * views into text held by callers, which must outlive the walk.
 */
#include "engine/ui/ui_translator.h"

#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_language_table.h"
#include "engine/ui/ui_services.h"
#include "src/core/diagnostics/log_file.h"

namespace {

oStringA KeyText(std::u16string_view key) { return UITextOf(key).ToUtf8(); }

}  // namespace

UITranslator::UITranslator(UIKitSystem* owner) : sui::Translator(kWordWrappingMode), owner_(owner) {}

// Without an owner the running system is looked up at each call and not kept, so the answer can
// change between calls; null while no system runs.
IUIServices* UITranslator::Services() const {
  UIKitSystem* system = owner_ != nullptr ? owner_ : UIKitSystem::Get();
  return system != nullptr ? system->Services() : nullptr;
}

bool UITranslator::LookUp(const oStringA& key, oStringW* out) {
  UIKitSystem* system = owner_ != nullptr ? owner_ : UIKitSystem::Get();
  return system != nullptr && LanguageTable::Lookup(system->ResourceScope(), key.Text(), out);
}

void UITranslator::ReportDepth(const oStringA& key) {
  {
    // The lock covers the set alone and is let go before the log is written. insert gives false
    // for a key that is already in the set, which ends the call.
    std::lock_guard<std::mutex> guard(reportLock_);
    if (!reported_.insert(std::string(key.Text())).second) return;
  }
  if (LogFile* log = LogFile::Instance()) {
    log->Write(
        0, oStringA::FromFormat("UI: localised string \"%s\" nests more than %u levels deep", key.Text(), kMaxDepth));
  }
}

// ---------------------------------------------------------------------------
// The kit's hook and the public forms.

void UITranslator::Translate(sui::TranslateInfo* info) {
  if (info == nullptr || info->GetKey() == nullptr) return;
  const View source(info->GetKey());
  if (source.empty()) return;
  if (source[0] == u'&') {
    info->SetResult(source.data() + 1, source.size() - 1);
    return;
  }
  Text out;
  // There are no parameters at this level, so a "$#name;" in the kit's own text is written back
  // and ends the walk.
  TranslateText(source, out, Params(), false, 0);  // a failure still shows what was produced
  info->SetResultHtml(out.data(), out.size());
}

bool UITranslator::HandleWordWrapping(sui::LineFormatDesc* desc) {
  IUIServices* services = Services();
  return services != nullptr && services->HandleWordWrapping(desc);
}

bool UITranslator::TranslateText(const oStringW& text, oStringW* out, bool quiet) {
  // The walk writes into a buffer of its own because a failing key clears its output: text the
  // caller already had in out survives. A failure still appends what is left, and a null out asks
  // for the result alone.
  Text produced;
  const bool ok = TranslateText(UITextView(text), produced, Params(), quiet, 0);
  if (out != nullptr) out->AppendChars(produced.data(), static_cast<uint32_t>(produced.size()));
  return ok;
}

oStringW UITranslator::TranslateValue(const oStringW& value, bool quiet) {
  return UITextOf(TranslateValue(UITextView(value), quiet, 0));
}

// ---------------------------------------------------------------------------
// Expansion.

bool UITranslator::TranslateText(const oStringW& text, oStringW* out, const std::vector<oStringW>& parameters,
                                 bool quiet) {
  // The views point into the caller's strings, which must stay unchanged until the walk returns.
  Params views;
  views.reserve(parameters.size());
  for (const oStringW& parameter : parameters) views.push_back(UITextView(parameter));
  Text produced;
  const bool ok = TranslateText(UITextView(text), produced, views, quiet, 0);
  if (out != nullptr) out->AppendChars(produced.data(), static_cast<uint32_t>(produced.size()));
  return ok;
}

bool UITranslator::TranslateText(View text, Text& out, const Params& params, bool quiet, uint32_t depth) {
  size_t position = 0;
  while (position < text.size()) {
    const char16_t c = text[position];
    if (c == u'$') {
      // The callee moves position past the token. The first failure ends the walk, so text behind
      // a failed token is not produced.
      if (!ParseLocToken(text, position, out, params, quiet, depth)) return false;
    } else if (c == u'<') {
      // A tag is copied whole, up to and including its ">" (which also ends
      // "/>"); without an end only the "<" is copied.
      const size_t end = text.find(u'>', position + 1);
      if (end == View::npos) {
        out.push_back(u'<');
        return false;
      }
      out.append(text.substr(position, end + 1 - position));
      position = end + 1;
    } else {
      // The character at position is neither "<" nor "$", so end lies beyond it and the loop moves
      // on.
      size_t end = text.find_first_of(u"<$", position);
      if (end == View::npos) end = text.size();
      out.append(text.substr(position, end - position));
      position = end;
    }
  }
  return true;
}

bool UITranslator::ParseLocToken(View text, size_t& position, Text& out, const Params& params, bool quiet,
                                 uint32_t depth) {
  // The token runs to the ";" that brings the nesting back to 0, or to the
  // last ";" when the text ends first.
  int32_t nesting = 1;
  size_t close = View::npos;
  // Counting lets a parameter value hold tokens of its own. In "$A:#n=$B;;" the nesting goes 1, 2,
  // 1, 0, so the last ";" closes the token and the body is "A:#n=$B;". In "$A:#n=$B;" it stops at
  // 1, and the one ";" found closes the outer token.
  for (size_t i = position + 1; i < text.size() && nesting > 0; ++i) {
    if (text[i] == u'$') {
      ++nesting;
    } else if (text[i] == u';') {
      --nesting;
      close = i;
    }
  }
  if (close == View::npos) {
    out.push_back(u'$');
    position += 1;
    return false;
  }
  const View body = text.substr(position + 1, close - position - 1);
  position = close + 1;
  if (!body.empty() && body[0] == u'#') return ExpandParameter(body, out, params, quiet, depth);
  return TranslateKey(body, out, quiet, depth);
}

// The body "A:#n=$B:#m=1;:#k=2" splits into "A", "#n=$B:#m=1;" and "#k=2": the colon inside the
// nested token does not count. An empty body still gives one piece, the empty key, so pieces[0]
// exists.
bool UITranslator::TranslateKey(View body, Text& out, bool quiet, uint32_t depth) {
  // Key and parameters, split at the colons outside nested tokens.
  Params pieces;
  int32_t nesting = 0;
  size_t start = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == u'$') {
      ++nesting;
    } else if (body[i] == u';') {
      --nesting;
    } else if (body[i] == u':' && nesting == 0) {
      pieces.push_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(body.substr(start));
  const oStringA key = KeyText(pieces[0]);
  const Params parameters(pieces.begin() + 1, pieces.end());

  oStringW localised;
  // The test stands before the look-up and is what ends a string that names its own key. A key in
  // the outermost text has depth 0, so keys at depths 0 to 15 are looked up and one at depth 16
  // fails.
  if (depth >= kMaxDepth) {
    ReportDepth(key);
    out.clear();
    return false;
  }
  if (!LookUp(key, &localised)) {
    out.clear();
    return false;
  }
  // The string is walked with this token's parameters, not those of the text around it. localised
  // must live until the call returns, since the walk reads it through views.
  const bool ok = TranslateText(UITextView(localised), out, parameters, quiet, depth + 1);
  if (IUIServices* services = Services()) {
    // out holds the whole text produced so far at this level, not just this key's string; the
    // service gets all of it and its answer replaces all of it. This also happens when the walk
    // failed.
    oStringW edited = UITextOf(out);
    services->PostProcessTranslation(&edited);
    out.assign(UITextView(edited));
  }
  return ok;
}

// The body "#n:a:b" gives the reference "#n" and the options "a" and "b".
bool UITranslator::ExpandParameter(View body, Text& out, const Params& params, bool quiet, uint32_t depth) {
  Params pieces;
  size_t start = 0;
  for (size_t colon = body.find(u':'); colon != View::npos; colon = body.find(u':', start)) {
    pieces.push_back(body.substr(start, colon - start));
    start = colon + 1;
  }
  pieces.push_back(body.substr(start));
  const View reference = pieces[0];

  for (const View parameter : params) {
    // The size test comes first so that the index of the "=" is in range. Asking for "=" right
    // after the name keeps "#n" from matching "#name=5"; "#n=" matches with an empty value. Of two
    // parameters with one name the first is used.
    if (parameter.size() <= reference.size() || parameter.substr(0, reference.size()) != reference ||
        parameter[reference.size()] != u'=') {
      continue;
    }
    const View value = parameter.substr(reference.size() + 1);
    // Services are fetched only when there are options. With options the raw value goes to
    // FormatParameter without expansion; without options, or without services, the value is
    // expanded and the options are ignored.
    IUIServices* services = pieces.size() > 1 ? Services() : nullptr;
    if (services == nullptr) {
      // depth is passed on unchanged, so keys inside a value still count towards the limit of the
      // string that uses it.
      out.append(TranslateValue(value, quiet, depth));
      return true;
    }
    std::vector<oStringW> options;
    for (size_t i = 1; i < pieces.size(); ++i) options.push_back(UITextOf(pieces[i]));
    oStringW formatted;
    services->FormatParameter(UITextOf(value), options.data(), static_cast<uint32_t>(options.size()), &formatted);
    out.append(UITextView(formatted));
    return true;
  }
  if (!quiet) {
    // Written back as a token a later expansion can resolve.
    out.push_back(u'$');
    out.append(reference);
    out.push_back(u';');
  }
  return false;
}

UITranslator::Text UITranslator::TranslateValue(View value, bool quiet, uint32_t depth) {
  if (!value.empty() && value[0] == u'&') return Text(value.substr(1));
  Text produced;
  // The value has its own buffer, so a key failing in it cannot clear the surrounding text. The
  // result is dropped for the same reason: the outer walk goes on.
  TranslateText(value, produced, Params(), quiet, depth);
  return produced;
}

// ---------------------------------------------------------------------------
// Game code's forms.

oStringW LocTokenTranslator::Translate(const oStringW& text) {
  UIKitSystem* system = UIKitSystem::Get();
  UITranslator* translator = system != nullptr ? system->Translator() : nullptr;
  if (translator == nullptr) return text;
  oStringW out;
  // The result is ignored: a text that fails part way gives what was produced up to there,
  // possibly nothing, and not the original text.
  translator->TranslateText(text, &out);
  return out;
}

bool TextTranslator::HasKey(const char* key) {
  oStringW text;
  // Asks the table directly, without a resource scope, so it needs no running UIKitSystem.
  return LanguageTable::Lookup(key, &text);
}

bool TextTranslator::Translate(const oStringW& text, oStringW* out) {
  UIKitSystem* system = UIKitSystem::Get();
  UITranslator* translator = system != nullptr ? system->Translator() : nullptr;
  if (translator == nullptr || out == nullptr) return false;
  // Expanded into a local first, because the translator appends partial output even when it fails.
  oStringW produced;
  if (!translator->TranslateText(text, &produced)) return false;
  *out = produced;
  return true;
}
