// Labels and explanations of the clip tags the backend writes (Chinese), with English texts.
// The rows live in shared-data/tag-table.json, which the backend reads too (its English answers
// use these labels): tag, English label, Chinese explanation, English explanation. An English label
// finds its explanation as the tag does.
import tagTableText from "../../../../../shared-data/tag-table.json?raw";

const TAGS: [string, string, string, string][] = (JSON.parse(tagTableText) as { tags: [string, string, string, string][] }).tags;
const EXTRA_LABELS: Record<string, string> = { "👨🔬 首席研发工程师": "👨🔬 Chief R&D Engineer" };

const LABEL_EN = new Map<string, string>([...TAGS.map((r) => [r[0], r[1]] as [string, string]), ...Object.entries(EXTRA_LABELS)]);
const EXPLAIN = new Map(TAGS.flatMap((r) => [r[0], r[1]].map((key) => [key, { zh: r[2], en: r[3] }] as const)));
const SUBSTRINGS: [string, string][] = [
  ["亲儿子喂饭", "Repeated Victim"],
  ["史诗残局", "Epic Clutch"],
  ["兄弟齐心", "Team Clutch"],
  ["绝地反击", "Desperate Comeback"],
  ["封神未遂", "Clutch Fell Short"],
  ["全部击杀", "All Kills"],
  ["全部死亡", "All Deaths"],
  ["回合合集", "Round Compilation"],
  ["本命苦主", "Nemesis"],
  ["同框", "Near enemy"],
  ["持续", "Duration"],
];
const PREFIXES: [string, string, string][] = [
  ["🔥 1v", "以 1 打多开局的多杀残局", "Multi-kill clutch starting 1 vs N"],
  ["🔥 2v", "以 2 打多开局的多杀残局", "Multi-kill clutch starting 2 vs N"],
  ["💀 1v", "1 打多残局差一杀未能拿下", "1 vs N clutch, one kill short"],
  ["👉 ", "合集：反复击杀同一名敌人 × 次", "Compilation: repeatedly killed the same enemy × times"],
  ["💀 ", "合集：被同一名敌人击杀 × 次", "Compilation: killed by the same enemy × times"],
  ["👫 同框", "与敌人同框的时刻", "Stayed close to an enemy"],
  ["⏳ 持续", "这次交锋持续的时间", "Duration of that encounter"],
];

export function tagLabel(tag: string, locale: string): string {
  if (locale !== "en") return tag;
  const exact = LABEL_EN.get(tag);
  if (exact) return exact;
  return SUBSTRINGS.reduce((text, [zh, en]) => text.split(zh).join(en), tag);
}

export function tagExplanation(tag: string, locale: string): string | null {
  const en = locale === "en";
  const exact = EXPLAIN.get(tag);
  if (exact) return en ? exact.en : exact.zh;
  if (/^\d+杀\d+死$/.test(tag)) return en ? "Overall K/D badge" : "全局 K/D 数据徽章";
  const prefix = PREFIXES.find(([p]) => tag.startsWith(p));
  return prefix ? (en ? prefix[2] : prefix[1]) : null;
}
