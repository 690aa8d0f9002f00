import { ChevronLeft, ChevronRight } from "lucide-react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { DemoLibraryState } from "../hooks/use-demo-library";

export const PAGE_SIZES = [12, 24, 48, 96];

// The jump field keeps digits only, at most five.
export function jumpDraftOf(text: string): string {
  return text.replace(/\D/g, "").slice(0, 5);
}

export function PaginationStrip({ library, t }: { library: DemoLibraryState; t: TranslateFn }) {
  const page = library.libraryPage;
  return (
    <div className="pagination" data-testid="pagination">
      <button type="button" className="icon-button" aria-label={t("library.prevPage")} disabled={page <= 1} onClick={() => library.setLibraryPage(page - 1)}>
        <ChevronLeft size={16} />
      </button>
      <span className="mono" data-testid="page-label">
        {library.libraryTotalPages === null
          ? t("library.paginationPage", { page })
          : t("library.paginationPageOf", { page, total: library.libraryTotalPages })}
      </span>
      <button
        type="button"
        className="icon-button"
        aria-label={t("library.nextPage")}
        disabled={!library.libraryHasNextPage}
        onClick={() => library.setLibraryPage(page + 1)}
      >
        <ChevronRight size={16} />
      </button>
      <select aria-label={t("library.pageSize")} value={library.libraryPageSize} onChange={(e) => library.setLibraryPageSize(Number(e.target.value))}>
        {PAGE_SIZES.map((s) => (
          <option key={s} value={s}>
            {t("library.pageSizeOption", { n: s })}
          </option>
        ))}
      </select>
      <form
        className="page-jump"
        onSubmit={(e) => {
          e.preventDefault();
          library.handleLibraryPageJump();
        }}
      >
        <input
          data-testid="page-jump"
          inputMode="numeric"
          aria-label={t("library.pageJump")}
          placeholder={t("library.pageJump")}
          value={library.libraryJumpDraft}
          onChange={(e) => library.setLibraryJumpDraft(jumpDraftOf(e.target.value))}
        />
        <button type="submit" className="btn btn-secondary btn-sm">
          {t("library.pageJumpGo")}
        </button>
      </form>
    </div>
  );
}
