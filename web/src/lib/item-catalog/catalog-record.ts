// One record of the item catalog and the form the cosmetics pages use.
export interface CatalogRecord {
  id: number;
  baseId: number | null;
  def: number;
  index: number;
  model?: string;
  type: string;
  nameEn: string;
  nameZh: string;
  altName: string;
  image: string;
  rarity: string;
  category: string;
  teams: number | null;
  wearMin: number | null;
  wearMax: number | null;
  free: boolean;
  base: boolean;
}

export interface CandidateItem {
  catalog_id: number;
  def_index: number;
  paint_index: number;
  model: string;
  type: string;
  name_en: string;
  name_zh: string;
  alt_name?: string;
  image_url: string;
  rarity: string;
  wear_min?: number;
  wear_max?: number;
  is_placeholder?: boolean;
  observed_teams?: string[];
  catalog_exact?: boolean;
  finish_known?: boolean;
  ownership_evidence?: string;
  [key: string]: unknown;
}
