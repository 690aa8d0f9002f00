import { PageContainer } from "../../components/ui/page-container";

export default function EmptyWorkspaceRoute({ title }: { title: string }) {
  return (
    <PageContainer>
      <div className="empty-workspace" data-testid="empty-workspace">
        <h1 className="page-title">{title}</h1>
      </div>
    </PageContainer>
  );
}
