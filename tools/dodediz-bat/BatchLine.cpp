#include "BatchLine.h"

namespace dodediz::batch {

std::vector<TBatchLine> ReadBatchLines(std::string_view text)
{
    std::vector<TBatchLine> lines;
    ForEachBatchLine(text, [&lines](int number, std::string_view line) {
        lines.push_back({ number, std::string(line) });
    });
    return lines;
}

void ForEachBatchLine(std::string_view text, const std::function<void(int number, std::string_view line)>& take)
{
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end + 1;
        if (end == std::string_view::npos) {
            end = text.size();
            next = end;
        } else if (end > start && text[end - 1] == '\r') {
            --end;
        }
        take(++number, text.substr(start, end - start));
        start = next;
    }
}

std::vector<std::string> SplitBatchLine(std::string_view line)
{
    // Percent signs first, on the whole line, as the Windows interpreter
    // does before it looks at quotes: "%%%" is '%' followed by a lone '%'.
    std::string text;
    text.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\r')
            continue;
        text.push_back(c);
        if (c == '%' && i + 1 < line.size() && line[i + 1] == '%')
            ++i;
    }

    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument)
                args.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (inArgument)
        args.push_back(std::move(current));
    return args;
}

} // namespace dodediz::batch
