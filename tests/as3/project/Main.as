package {
import world.xForest;
import world.xEmpty;
import level.xMixed;
import ui.xIcons;
import ui.xKanji;
import org.flixel.xData;

// Uses every class that embedgen wrote for the test tree.
public class Main {
  public function Main() {
    var gfx:gfxLoad = new gfxLoad();
    xForest.initData(gfx);
    xEmpty.initData(gfx);
    xMixed.initData(gfx);
    xIcons.initData(gfx);
    xKanji.initData(gfx);
    xItems.initData(gfx);
    xData.initData(gfx);
    xHud.initData(gfx);
  }
}
}
