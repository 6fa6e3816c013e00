import { ChevronLeft, ChevronRight } from "lucide-react";
import { Fragment } from "react";
import { pageCount, tagsOnPage } from "./display";
import { StepTagChip } from "./StepTagChip";
import type { StepTag } from "./types";

const pagerButton =
  "inline-flex size-5 items-center justify-center text-[#c6c6c6] hover:bg-[#393939] disabled:opacity-40 disabled:hover:bg-transparent";

interface StepPagerProps {
  tags: StepTag[];
  page: number;
  onPage: (page: number) => void;
}

export function StepPager({ tags, page, onPage }: StepPagerProps) {
  const last = pageCount(tags.length) - 1;
  const shown = tagsOnPage(tags, page);
  return (
    <div className="flex min-w-0 items-center gap-1" data-testid="step-pager">
      <button
        type="button"
        className={pagerButton}
        title="Previous steps"
        aria-label="Previous steps"
        disabled={page <= 0}
        onClick={() => onPage(page - 1)}
      >
        <ChevronLeft className="size-3.5" />
      </button>
      {shown.length === 0 ? (
        <span className="text-[11px] text-[#8d8d8d]">Preparing first step</span>
      ) : (
        shown.map((tag, i) => (
          <Fragment key={`${tag.id}-${i}`}>
            {i > 0 && <ChevronRight className="size-3 shrink-0 text-[#6f6f6f]" />}
            <StepTagChip tag={tag} />
          </Fragment>
        ))
      )}
      <button
        type="button"
        className={pagerButton}
        title="Next steps"
        aria-label="Next steps"
        disabled={page >= last}
        onClick={() => onPage(page + 1)}
      >
        <ChevronRight className="size-3.5" />
      </button>
    </div>
  );
}
