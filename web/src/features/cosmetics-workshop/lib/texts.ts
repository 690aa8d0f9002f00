// The workshop page's own texts, chosen by locale.
const PAIRS = {
  schemes: ["饰品方案", "Item schemes"],
  catalog: ["饰品大全", "Item catalog"],
  search: ["搜索饰品", "Search items"],
  weapon: ["枪械", "Weapons"],
  melee: ["匕首", "Knives"],
  glove: ["手套", "Gloves"],
  back: ["返回上层", "Back"],
  newest: ["最新添加", "Newest first"],
  name: ["名称", "Name"],
  rarity: ["品质", "Rarity"],
  none: ["无", "None"],
  create: ["创建", "Create"],
  rename: ["重命名", "Rename"],
  delete: ["删除", "Delete"],
  ok: ["确定", "OK"],
  cancel: ["取消", "Cancel"],
  schemeName: ["方案名称", "Scheme name"],
  deleteConfirm: ["删除这个饰品方案？", "Delete this scheme?"],
  pickScheme: ["请先创建或选择饰品方案。", "Create or select a scheme to customise items."],
  saveFailed: ["饰品方案保存失败，本次更改尚未应用。", "Could not save the scheme. Your changes have not been applied."],
  selectionFailed: ["饰品方案选择保存失败。", "Could not remember the scheme selection."],
  editorSaveFailed: ["饰品方案保存失败。", "Could not save the scheme."],
  customised: ["已自定义", "Customised"],
  inUse: ["正在使用", "In use"],
  editCurrent: ["编辑当前饰品", "Edit current item"],
  saveToScheme: ["保存到方案", "Save to scheme"],
  inspect3d: ["3D 检视", "3D inspect"],
  urlCopied: ["已复制饰品 URL。", "Inspect URL copied."],
  allQualities: ["全部品质", "All qualities"],
  random: ["随机", "Random"],
  wear: ["磨损", "Wear"],
} as const;

export type WorkshopText = keyof typeof PAIRS;

export function wt(locale: string, key: WorkshopText): string {
  return PAIRS[key][locale === "en" ? 1 : 0];
}

export const wtf = {
  finishes: (l: string, n: number) => (l === "en" ? `${n} finishes` : `${n} 款皮肤`),
  total: (l: string, n: number) => (l === "en" ? `${n} finishes` : `共 ${n} 款`),
  items: (l: string, n: number) => (l === "en" ? `${n} items` : `共 ${n} 件`),
  more: (l: string, n: number) => (l === "en" ? `Show more (${n} left)` : `显示更多（还有 ${n} 件）`),
  limit: (l: string, n: number) => (l === "en" ? `Limit: ${n}` : `最多 ${n} 套方案`),
  select: (l: string, category: string) => (l === "en" ? `Select ${category}` : `选择${category}`),
  saved: (l: string, name: string, teams: string) => (l === "en" ? `Saved to ${teams} in ${name}.` : `已保存到「${name}」的 ${teams}。`),
};
