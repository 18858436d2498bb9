// Bands taller than a page. A band that cannot fit on an empty page is placed over
// as many pages as it needs, starting where the body has got to:
// - each page shows the part of the band between a top and a cut, the cut lying
//   where the page's body area ends;
// - elements wholly above the cut print on the page;
// - a label or an edit whose text has several lines and crosses the cut shows the
//   lines that fit above it; the rest of its text goes on the next page, below that
//   page's headers. The part kept is the longest one ending at a space or a line
//   break that the canvas measures within the room, so the text is measured and
//   drawn by the canvas's own line breaking: no word is lost or printed twice, and
//   with lines filled word by word the parts hold the very lines of the whole text;
// - any other element crossing the cut moves whole to the next page;
// - the next page begins at the highest element left (a continued text, a moved
//   element), and the rest of the band follows at its design distances.
// An element that cannot fit even at the top of an empty page (a picture taller than
// the body, a line of text taller than it) is drawn there whole, running past the
// cut, so that the band always gets on.

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "draw/uRptCanvas.h"
#include "text/uRptTextLines.h"
#include "engine/uReportEngineRun.h"

namespace korvel {

namespace {

// The walk lets a band end this far below the body area.
constexpr float kSlack = 0.5f;
// Positions closer than this are the same.
constexpr float kEps = 0.01f;

// A place where a text may go on in a new line: a space or a tab between words of a
// wrapped text, or a line break. Skip bytes are left out between the two parts.
struct TTextCut {
  std::size_t At = 0;
  std::size_t Skip = 0;
};

std::vector<TTextCut> TextCuts(const std::string& S, bool AtSpaces) {
  std::vector<TTextCut> cuts;
  for (std::size_t i = 0; i < S.size();) {
    if (const std::size_t n = LineBreakAt(S, i)) {
      cuts.push_back({i, n});
      i += n;
      continue;
    }
    if (AtSpaces && (S[i] == ' ' || S[i] == '\t')) cuts.push_back({i, 1});
    ++i;
  }
  return cuts;
}

// What is left to place of one element, in band coordinates.
struct TSplitItem {
  const TReportElement* El = nullptr;
  float Top = 0;
  float Bottom = 0;
  bool Text = false;         // a label or an edit that is cut between its lines
  std::string Full;          // its whole text
  std::size_t From = 0;      // where the part still to print begins
  std::vector<TTextCut> Cuts;
  std::size_t NextCut = 0;   // the first cut after From
  bool Done = false;

  std::string Rest() const { return Full.substr(From); }
};

}  // namespace

float TReportEngineRun::CvNextPageRoom() {
  // The next page is never the first of the run, so it has no title.
  ++FCvPageNum;
  float top = FCvPage->MarginTop;
  for (const TReportBand* b : FCvHdrBands)
    if (CvBandVisible(*b, false)) top += b->Height;
  --FCvPageNum;
  return FCvContentMaxY - top;
}

bool TReportEngineRun::CvSplitBand(const TReportBand& Band, float H) {
  if (FCvBodyY + H <= FCvContentMaxY + kSlack) return false;
  if (!CvPageBlank() && H <= CvNextPageRoom() + kSlack) return false;

  const bool grow = Band.AutoGrow && FCvCanvas;
  std::vector<TSplitItem> items;
  items.reserve(Band.Elements().size());
  float bottom = H;
  for (const auto& el : Band.Elements()) {
    TSplitItem it;
    it.El = el.get();
    it.Top = el->Top;
    it.Bottom = el->Top + el->Height;
    if (el->ElemType == retLine) {
      it.Top = std::min(el->Top, el->Y2);
      it.Bottom = std::max(el->Top, el->Y2);
    }
    if (el->ElemType == retLabel || el->ElemType == retEdit) {
      const float need = CvGrowHeight(*el);
      if (need > 0) {
        it.Text = true;
        it.Full = E.ResolveText(*el);
        it.Cuts = TextCuts(it.Full, el->ElemType == retLabel && el->WordWrap);
        if (grow) it.Bottom = std::max(it.Bottom, it.Top + need);
      }
    }
    items.push_back(std::move(it));
  }

  const float originX = FCvPage->MarginLeft;
  // Draws the text of a text item from From to End in a box from Top, Height high.
  auto drawText = [&](const TSplitItem& it, std::size_t End, float Top, float Height, float OriginY) {
    if (FCvCountOnly) return;
    TReportElement piece = *it.El;
    piece.Top = Top;
    piece.Height = Height;
    const std::string text = it.Full.substr(it.From, End - it.From);
    CvRenderEl(piece, originX, OriginY, &text);
  };

  float o = 0;  // band position at the body position of the current page
  for (;;) {
    CvDrawPageHeaders();
    const bool blank = CvPageBlank();
    const float cut = o + std::max(0.0f, FCvContentMaxY + kSlack - FCvBodyY);
    const float originY = FCvBodyY - o;
    bool placed = false;
    for (TSplitItem& it : items) {
      if (it.Done) continue;
      // A text already cut is measured again before its last part is placed: the
      // parts' boxes need not add up to the whole one.
      if (it.Text && it.From > 0 && it.Bottom <= cut)
        it.Bottom = std::max(it.Bottom, it.Top + CvTextHeight(*it.El, it.Rest()));
      const bool atTop = blank && it.Top <= o + kEps;
      if (it.Bottom <= cut || (atTop && !it.Text)) {
        if (it.Text)
          drawText(it, it.Full.size(), it.Top, it.Bottom - it.Top, originY);
        else
          CvRenderEl(*it.El, originX, originY);
        it.Done = placed = true;
        if (it.Text) bottom = std::max(bottom, it.Bottom);
        continue;
      }
      if (it.Top >= cut) continue;
      if (!it.Text) continue;  // moves whole
      // The most lines of the rest that fit above the cut: the longest part up to a
      // cut whose height fits (a longer part never takes fewer lines).
      const float room = cut - it.Top;
      auto partHeight = [&](std::size_t k) {
        return CvTextHeight(*it.El, it.Full.substr(it.From, it.Cuts[k].At - it.From));
      };
      const std::size_t n = it.Cuts.size();
      std::size_t first = it.NextCut;
      while (first < n && it.Cuts[first].At <= it.From) ++first;
      it.NextCut = first;
      std::size_t good = n;  // n: no part fits
      if (first < n && partHeight(first) <= room + kEps) {
        good = first;
        std::size_t bad = n;
        for (std::size_t step = 1; good + step < n; step *= 2) {
          if (partHeight(good + step) > room + kEps) {
            bad = good + step;
            break;
          }
          good += step;
        }
        while (bad - good > 1) {
          const std::size_t mid = good + (bad - good) / 2;
          (partHeight(mid) <= room + kEps ? good : bad) = mid;
        }
      }
      if (first == n || (good != n && good + 1 == n)) {
        // No cut is left, or every one fits: the whole rest may fit in the room.
        const float whole = CvTextHeight(*it.El, it.Rest());
        if (whole <= room + kEps) {
          drawText(it, it.Full.size(), it.Top, room, originY);
          it.Done = placed = true;
          continue;
        }
      }
      if (good == n) {
        if (!atTop) continue;
        // Not one line fits on an empty page: the first one is set all the same.
        if (first == n) {
          drawText(it, it.Full.size(), it.Top, it.Bottom - it.Top, originY);
          it.Done = placed = true;
          continue;
        }
        good = first;
      }
      const TTextCut c = it.Cuts[good];
      const float h = partHeight(good);
      drawText(it, c.At, it.Top, h, originY);
      placed = true;
      it.Top += h;
      it.From = c.At + c.Skip;
      it.NextCut = good + 1;
      it.Bottom = std::max(it.Bottom, it.Top);
      if (it.From >= it.Full.size()) it.Done = true;  // only an empty last line was left
    }
    if (std::all_of(items.begin(), items.end(), [](const TSplitItem& it) { return it.Done; })) {
      FCvBodyY = originY + bottom;
      return true;
    }
    if (placed || !blank) {
      if (placed) FCvBodyY = std::max(FCvBodyY, FCvContentMaxY);
      CvBreakPage();
    }
    // The next page begins at the highest element left: a continued text, an element
    // that crossed the cut, or the first one below it (a page never begins with the
    // empty part of a band).
    o = std::numeric_limits<float>::max();
    for (const TSplitItem& it : items)
      if (!it.Done) o = std::min(o, it.Top);
  }
}

}  // namespace korvel
