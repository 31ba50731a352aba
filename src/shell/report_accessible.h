#pragma once
// The report area as assistive technology sees it: a read-only text of many lines (the lines
// joined by "\n"), with the line under the cursor, the selected lines, and every line appended
// announced as inserted text, so that a screen reader can read the report and follow it as it
// grows. Character offsets are worked out only while assistive technology is listening.

namespace kormo {

class ReportArea;

// Makes Qt describe every ReportArea through this interface. Safe to call more than once.
void InstallReportAccessibility();

// Tells assistive technology about the lines of `area` from `first_new` on, just appended.
void AnnounceAppendedLines(ReportArea& area, int first_new);

// Tells assistive technology that the cursor moved to the line it is on now.
void AnnounceCursorLine(ReportArea& area);

}  // namespace kormo
